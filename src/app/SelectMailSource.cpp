/*
 * Lets the user pick a mail location with the chooser that suits the mail type: a directory
 * dialog, a file dialog or a folder dialog on a connected Outlook. SelectMailSource dispatches on
 * the type and works out where each file dialog starts, while the two local helpers write the
 * caller's path only after a choice was accepted.
 */
#include "SelectMailSource.h"

#include "Exceptions.h"
#include "TFormOutlookSelectDir.h"
#include "TOeDbx.h"
#include "TOutlookParser.h"
#include "TThunderbirdParser.h"
#include "UserInteraction.h"
#include "UtilityVclUtils.h"

#include <QFileInfo>

namespace {

bool SelectOutlookFolder(QWidget* parent, QString& path) {
    try {
        ReleaseOutlook();
        TOutlook* outlook = GetOutlook();
        // A missing connection is thrown so that the catch below shows it like any other
        // Exception, and the caller just sees false.
        if (!outlook)
            throw Exception(QStringLiteral("Outlookに接続できませんでした。"));
        TFormOutlookSelectDir dialog(parent, *outlook);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        path = dialog.GetSelectedPath();
        return true;
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
        return false;
    }
}

bool SelectFile(const QString& filter, const QString& start, QString& path) {
    // The dialog takes its start and returns its choice in one variable; the local copy keeps a
    // cancelled dialog from altering path.
    QString chosen = start;
    if (!UserInteraction().GetOpenFileName(QString(), filter, chosen))
        return false;
    path = chosen;
    return true;
}

} // namespace

bool SelectMailSource(TMailType mailType, const QString& location, QWidget* parent, QString& path) {
    using namespace Utility::VclUtils;
    // Called outside any try block, so the exception for an unknown code reaches the caller.
    switch (CheckMailType(mailType)) {
    case MailType::EmlFolder:
        return SelectDirectory(parent, QStringLiteral("EMLファイルのあるフォルダー"),
                               QStringLiteral("メールをコピーしたフォルダを指定してください。"), location, path);
    case MailType::TextFolder:
        return SelectDirectory(parent, QStringLiteral("テキストファイルのあるフォルダー"),
                               QStringLiteral("変換するテキストファイルのあるフォルダを指定してください。"),
                               location, path);
    case MailType::OutlookExpress: {
        // The entered location is used only if it is an existing file with this suffix in any
        // letter case: "Inbox.dbx" passes, a folder named "old.dbx" falls back to the store root.
        const bool preset = QFileInfo(location).suffix().toUpper() == QLatin1String("DBX") &&
                            QFileInfo(location).isFile();
        return SelectFile(QStringLiteral("DBXファイル(*.dbx)"), preset ? location : TOeDbx::GetStoreRoot(), path);
    }
    case MailType::UnixMbox:
        return SelectFile(QStringLiteral("すべてのファイル(*);;MBOXファイル(*.mbx *.mbox)"),
                          QFileInfo(location).isFile() ? location : QString(), path);
    case MailType::Thunderbird:
        return SelectFile(QStringLiteral("全てのファイル(*)"),
                          QFileInfo(location).isFile() ? location : GetThunderbirdMailFolder(), path);
    case MailType::Outlook:
        return SelectOutlookFolder(parent, path);
    default:
        return false;
    }
}
