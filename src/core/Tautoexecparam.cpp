/*
 * Turns a command line into one shared set of parameters for an automatic run, and builds the
 * shell script that issues such a command line. Both sides agree on the positions: project, CSV
 * file, save type, backup flag, encoding. CheckArguments returns a message and changes nothing,
 * while Parse fills gaps with fallbacks and replaces the shared object, so a caller that wants
 * problems reported runs the check first.
 */
#include "Tautoexecparam.h"

#include "DateTime.h"
#include "Exceptions.h"
#include "SafeFile.h"

#include <QFile>

namespace {
const QString kLoadContinue = QStringLiteral("-load:continue=");

std::unique_ptr<TAutoExecParam>& Instance() {
    static std::unique_ptr<TAutoExecParam> instance;
    return instance;
}

int ToIntDef(const QString& s) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    // Text that is no number, or one too large for an int, gives 0, the same value Parse uses for
    // a missing argument.
    return ok ? v : 0;
}

QString CheckedPath(const QString& path) {
    // Control characters are replaced in this copy, which is meant for the message: a tab between
    // a and b is shown as a?b. The path handed back is the unchanged original.
    QString shown = path;
    bool bad = false;
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            c = QLatin1Char('?');
            bad = true;
        }
    }
    if (bad)
        throw EArgumentException(
            QStringLiteral("バッチファイルに書き込めない文字（制御文字）がパスに含まれています。\n") + shown);
    return path;
}
} // namespace

TAutoExecParam::TAutoExecParam(const QString& projectFile, const QString& csvFile, int saveType,
                               bool makeBackup, int /*reserved*/, int fileEncoding,
                               std::unique_ptr<TLoadMailCondition> loadCondition)
    : FProjectFile(projectFile), FCsvFile(csvFile), FSaveType(saveType), FMakeBackup(makeBackup),
      FFileEncoding(fileEncoding), FLoadCondition(std::move(loadCondition)) {}

TAutoExecParam& TAutoExecParam::GetInstance() {
    auto& p = Instance();
    if (!p)
        p = std::make_unique<TAutoExecParam>(QString(), QString(), 0, false, 0, 0, nullptr);
    return *p;
}

void TAutoExecParam::SetInstance(const QString& projectFile, const QString& csvFile, int saveType,
                                 bool makeBackup, int reserved, int fileEncoding,
                                 std::unique_ptr<TLoadMailCondition> loadCondition) {
    auto p = std::make_unique<TAutoExecParam>(projectFile, csvFile, saveType, makeBackup, reserved,
                                              fileEncoding, std::move(loadCondition));
    // Set here and not in the constructor, so an object that GetInstance makes on demand keeps the
    // field's initial value.
    p->FAutoExec = true;
    // The former object is destroyed here; a reference kept from an earlier GetInstance must not
    // be used afterwards.
    Instance() = std::move(p);
}

void TAutoExecParam::FreeInstance() {
    Instance().reset();
}

void TAutoExecParam::Parse(const QStringList& arguments) {
    const qsizetype n = arguments.size();
    // Index 0 is the project, so the program name and the '-a' that the script puts before it must
    // already be gone from the list.
    const QString project = n >= 1 ? arguments[0] : QString();
    const QString csv = n >= 2 ? arguments[1] : QString();
    const int saveType = n >= 3 ? ToIntDef(arguments[2]) : 0;
    // Any text other than "0" turns the backup on, an empty one included.
    const bool backup = n >= 4 ? arguments[3] != QStringLiteral("0") : false;
    const int encoding = n >= 5 ? ToIntDef(arguments[4]) : 0;
    std::unique_ptr<TLoadMailCondition> condition;
    // All arguments are searched for the date switch. With several the last one decides, and an
    // unreadable date there leaves the condition null.
    for (const QString& arg : arguments) {
        if (arg.startsWith(kLoadContinue))
            condition = ParseLoadContinue(arg);
    }
    SetInstance(project, csv, saveType, backup, 0, encoding, std::move(condition));
}

QString TAutoExecParam::CheckArguments(const QStringList& arguments) {
    // A date switch in the CSV file's place means the CSV file was left out.
    const bool noCsv =
        arguments.size() < 2 || arguments[1].isEmpty() || arguments[1].startsWith(kLoadContinue);
    if (noCsv && (arguments.isEmpty() || arguments[0].isEmpty()))
        return QStringLiteral("プロジェクトファイルとCSVファイルが指定されていません。");
    if (noCsv)
        return QStringLiteral("CSVファイルが指定されていません。");
    for (const QString& arg : arguments) {
        if (arg.startsWith(kLoadContinue) && !ParseLoadContinue(arg))
            return QStringLiteral(
                       "%1 の日時を読み取れません。\n日時は yyyy/MM/dd H:mm:ss の形で指定してください。")
                .arg(arg);
    }
    return {};
}

std::unique_ptr<TLoadMailCondition> TAutoExecParam::ParseLoadContinue(const QString& argument) {
    // The prefix is optional: with it the date is the text after the equals sign, without it the
    // whole argument.
    const QString text = argument.startsWith(kLoadContinue) ? argument.mid(kLoadContinue.size()) : argument;
    TDateTime date;
    // Null is the sign for an unreadable date, which CheckArguments turns into its message.
    if (!TryStrToDateTime(text, &date))
        return nullptr;
    auto condition = std::make_unique<TLoadMailCondition>(date, int(TLoadMailCondition::ldtContinue),
                                                          std::vector<TFilterRuleItem>{});
    // A date given for the run is meant to filter: without the check the condition would pass every
    // mail.
    condition->IsCheckDate = true;
    return condition;
}

QString TAutoExecParam::ShellQuote(const QString& argument) {
    // Nothing is expanded inside single quotes in sh, but a quote cannot stand there either. Each
    // one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + QString(argument).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

QString TAutoExecParam::MakeBatchLine(const QString& projectFile, const QString& csvFile, int saveType,
                                      bool makeBackup, int fileEncoding, bool minimize) {
    // The order is the one Parse reads by index, so both must change together. Quoting turns an
    // empty path into '', which keeps the later arguments in their places.
    QStringList parts{ShellQuote(CheckedPath(projectFile)), ShellQuote(CheckedPath(csvFile)),
                      ShellQuote(QString::number(saveType)),
                      ShellQuote(makeBackup ? QStringLiteral("1") : QStringLiteral("0")),
                      ShellQuote(QString::number(fileEncoding))};
    // As the sixth argument it lies behind the five positions Parse reads, so it shifts none of
    // them.
    if (minimize)
        parts.append(ShellQuote(QStringLiteral("/minimize")));
    return parts.join(QLatin1Char(' '));
}

QString TAutoExecParam::MakeBatchScript(const QString& programPath, const QString& projectFile,
                                        const QString& csvFile, int saveType, bool makeBackup,
                                        int fileEncoding, bool minimize, const QString& workingFolder) {
    QString script = QStringLiteral("#!/bin/sh\n");
    // If the folder cannot be entered, the script ends with status 2 instead of resolving relative
    // paths from elsewhere. Without a folder, it runs in the caller's current one.
    if (!workingFolder.isEmpty())
        script += QStringLiteral("# プロジェクトの相対パスは、このフォルダから見た場所です。\ncd ") +
                  ShellQuote(CheckedPath(workingFolder)) + QStringLiteral(" || exit 2\n");
    return script + ShellQuote(CheckedPath(programPath)) + QStringLiteral(" '-a' ") +
           MakeBatchLine(projectFile, csvFile, saveType, makeBackup, fileEncoding, minimize) +
           QLatin1Char('\n');
}

void TAutoExecParam::SaveBatchFile(const QString& fileName, const QString& script) {
    QString reason;
    if (!Platform::WriteFileSafely(fileName, script.toUtf8(), &reason))
        throw EInOutError(QStringLiteral("%1 に書き込めません。\n%2").arg(fileName, reason));
    QFile f(fileName);
    // The execute bits are added to the permissions the file already has, so its read and write
    // bits stay. This comes after the write because the file has to exist.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}
