/*
 * Moves, trashes or deletes the mail files a run converted, in two stages. Plan puts the kind, the
 * target folder and a record of each file into a plan; Perform is static and works from that plan
 * alone, so it can also finish one left by an earlier process. Execute runs both in a row. A file
 * that fails does not stop the others: Perform gathers the failed paths into one message, which
 * Execute keeps as lines in failures_ for GetErrorMessage.
 */
#include "ConvertAfterTask.h"

#include "FileOps.h"
#include "FileUtils.h"
#include "TRunRecord.h"

#include <QDir>
#include <QFileInfo>

bool IConvertAfterTask::Plan(const TConvertAfterTaskContext&, TAfterTaskPlan&) const {
    return false;
}

TConvertAfterTask::TConvertAfterTask(int kind, const QString& folder) : kind_(kind), folder_(folder) {}

int TConvertAfterTask::CheckKind(int kind) {
    return kind == MoveRecycleBin || kind == Delete ? kind : MoveFolder;
}

bool TConvertAfterTask::MoveToFolder(const QString& path, QString* movedTo) const {
    return MoveToFolder(folder_, path, movedTo);
}

bool TConvertAfterTask::MoveToFolder(const QString& folder, const QString& path, QString* movedTo) {
    if (!QDir().mkpath(folder))
        return false;
    QString prefix = folder;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString base = info.completeBaseName();
    // The dot goes with the suffix, so a name without one gets no trailing dot: "a.tar.gz" gives
    // "a.tar" and ".gz", and its second try is "a.tar (2).gz".
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    // Received mail is named uniquely only within its own folder, so names meet in the target.
    for (int n = 1; n <= 10000; ++n) {
        const QString target =
            prefix + (n == 1 ? name : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
        if (Platform::MoveNoReplace(path, target)) {
            if (movedTo)
                *movedTo = target;
            return true;
        }
        // Only a taken name is worth another number. A missing source or a full disk leaves the
        // target absent and ends the loop at once. exists() follows links, so a dangling link,
        // which also blocks the name, needs the second test.
        if (!QFileInfo(target).exists() && !QFileInfo(target).isSymLink())
            return false; // not the name that stood in the way
    }
    return false;
}

bool TConvertAfterTask::MoveToRecycleBin(const QString& path) const {
    if (!QFileInfo(path).isFile())
        return false;
    return TFileUtils::RemoveFile(path, true);
}

bool TConvertAfterTask::Plan(const TConvertAfterTaskContext& context, TAfterTaskPlan& plan) const {
    plan.FileTask = kind_;
    // Absolute, for a run that finishes them from another working folder.
    plan.Folder = folder_.isEmpty() ? QString() : QFileInfo(folder_).absoluteFilePath();
    plan.Files.clear();
    plan.Files.reserve(size_t(context.ConvertedFiles.size()));
    for (const QString& path : context.ConvertedFiles)
        plan.Files.push_back(TRecordedFile::Of(path));
    return true;
}

QString TConvertAfterTask::Perform(const TAfterTaskPlan& plan, bool resumed) {
    if (plan.FileTask < 0)
        return {};
    QStringList failed;
    for (const TRecordedFile& file : plan.Files) {
        // Tested just before the action, so a file changed since planning is left alone.
        if (!file.IsStill()) {
            if (!resumed)
                failed.append(file.Path);
            continue;
        }
        // Stays false for a kind the switch does not know, so those files are reported as failed.
        bool ok = false;
        switch (plan.FileTask) {
        case MoveFolder:
            ok = MoveToFolder(plan.Folder, file.Path, nullptr);
            break;
        case MoveRecycleBin:
            ok = QFileInfo(file.Path).isFile() && TFileUtils::RemoveFile(file.Path, true);
            break;
        case Delete:
            ok = QFileInfo(file.Path).isFile() && QFile::remove(file.Path);
            break;
        default:
            break;
        }
        if (!ok)
            failed.append(file.Path);
    }
    if (failed.isEmpty())
        return {};
    failed.prepend(QStringLiteral("終了処理に失敗したファイルがあります。"));
    return failed.join(QStringLiteral("\r\n")).trimmed();
}

bool TConvertAfterTask::Execute(const TConvertAfterTaskContext& context) {
    // Each call starts afresh; failures of an earlier one would otherwise make this one return
    // false.
    failures_.clear();
    TAfterTaskPlan plan;
    Plan(context, plan);
    if (const QString message = Perform(plan, false); !message.isEmpty())
        failures_ = message.split(QStringLiteral("\r\n"));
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
    // The cast gives null for another class. failures_ is left out, being a result and not a
    // setting.
    return o && o->kind_ == kind_ && o->folder_ == folder_;
}
