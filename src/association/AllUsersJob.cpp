#include "AllUsersJob.h"

#include "Exceptions.h"
#include "TLinkExtention.h"
#include "Tassoctra.h"

#include <QFileInfo>

namespace Association {

TJobResult RunAllUsersJob(const QString& jobPath) {
    const QFileInfo info(jobPath);
    if (jobPath.isEmpty() || !info.isFile() || !info.isReadable())
        return {1, QStringLiteral("引数で指定されたファイルは見つかりませんでした。\n") + jobPath};
    TAssoctra::TParamFile param;
    try {
        param = TAssoctra::ReadParamFile(jobPath);
    } catch (const Exception& e) {
        return {1, e.Message()};
    }
    // Run as root, it changes nothing of root's own.
    if (!param.AllUsers)
        return {1,
                QStringLiteral("すべてのユーザーの関連づけを指定したファイルではありません。\n") + jobPath};
    if (param.Ext.isEmpty())
        return {1, QStringLiteral("拡張子が設定されていません。")};
    try {
        if (param.TaskCommand == 2) {
            TLinkExtention::Unlink(param.Ext, true);
            return {0, QStringLiteral("関連づけを削除しました。")};
        }
        if (param.Command.isEmpty())
            return {1, QStringLiteral("実行プログラムが設定されていません。")};
        if (param.IconIndex < 0)
            return {1, QStringLiteral("アイコンが設定されていません")};
        TLinkExtention::Link(param.Ext, param.Command, param.IconFile, param.IconIndex, param.FileType, true);
        return {0, QStringLiteral("関連づけを登録しました。")};
    } catch (const ELinkExtentionError& e) {
        return {1, e.Message()};
    }
}

} // namespace Association
