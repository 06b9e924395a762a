#include "ConvertAfterTask.h"

#include "FileOps.h"
#include "FileUtils.h"

#include <QDir>
#include <QFileInfo>

TConvertAfterTask::TConvertAfterTask(int kind, const QString& folder) : kind_(kind), folder_(folder) {}

int TConvertAfterTask::CheckKind(int kind) {
    return kind == MoveRecycleBin || kind == Delete ? kind : MoveFolder;
}

bool TConvertAfterTask::MoveToFolder(const QString& path) const {
    if (!QDir().mkpath(folder_))
        return false;
    QString target = folder_;
    if (!target.endsWith(u'/'))
        target += u'/';
    target += QFileInfo(path).fileName();
    return Platform::MoveNoReplace(path, target);
}

bool TConvertAfterTask::MoveToRecycleBin(const QString& path) const {
    if (!QFileInfo(path).isFile())
        return false;
    return TFileUtils::RemoveFile(path, true);
}

bool TConvertAfterTask::Execute(const TConvertAfterTaskContext& context) {
    failures_.clear();
    QStringList failed;
    for (const QString& path : context.ConvertedFiles) {
        bool ok = false;
        switch (kind_) {
        case MoveFolder:
            ok = MoveToFolder(path);
            break;
        case MoveRecycleBin:
            ok = MoveToRecycleBin(path);
            break;
        case Delete:
            ok = QFileInfo(path).isFile() && QFile::remove(path);
            break;
        default:
            break;
        }
        if (!ok)
            failed.append(path);
    }
    if (!failed.isEmpty()) {
        failures_.append(QStringLiteral("終了処理に失敗したファイルがあります。"));
        failures_.append(failed);
    }
    return failures_.isEmpty();
}

QString TConvertAfterTask::GetDescription() const {
    switch (kind_) {
    case MoveRecycleBin:
        return QStringLiteral("変換したファイルをごみ箱に移動する");
    case Delete:
        return QStringLiteral("変換したファイルを削除する");
    default:
        return QStringLiteral("変換したファイルを ") + folder_ + QStringLiteral(" に移動する");
    }
}

QString TConvertAfterTask::GetErrorMessage() const {
    return failures_.join(QStringLiteral("\r\n")).trimmed();
}

bool TConvertAfterTask::operator==(const IConvertAfterTask& other) const {
    const auto* o = dynamic_cast<const TConvertAfterTask*>(&other);
    return o && o->kind_ == kind_ && o->folder_ == folder_;
}
