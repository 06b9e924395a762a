/*
 * Converts bytes by running an external program once per call, feeding its stdin and collecting
 * its stdout. The path is checked once in the constructor, SetNkfOption stores the arguments for
 * later Convert calls, and both Convert and Version go through Run, which hands over output only
 * after a normal exit with code 0.
 */
#include "NkfProgram.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace Platform {

namespace {
constexpr int kTimeoutMs = 60000;
const char* const kDefaultProgram = "/usr/bin/nkf";
} // namespace

TNkfProgram::TNkfProgram(const QString& programPath)
    : path_(programPath.isEmpty() ? QString::fromLatin1(kDefaultProgram) : programPath) {
    QFileInfo fi(path_);
    loaded_ = fi.isAbsolute() && fi.isFile() && fi.isExecutable();
}

int TNkfProgram::SetNkfOption(const QByteArray& option) {
    static const QRegularExpression word(QStringLiteral("^-[-A-Za-z0-9_=]*$"));
    QStringList args;
    // Words gather in a local list and replace options_ only after all have passed, so one bad
    // word changes nothing.
    for (const QByteArray& w : option.simplified().split(' ')) {
        if (w.isEmpty())
            continue;
        const QString s = QString::fromLatin1(w);
        if (!word.match(s).hasMatch())
            return -1;
        args << s;
    }
    options_ = args;
    return 0;
}

bool TNkfProgram::Convert(const QByteArray& input, QByteArray* output) const {
    return Run(options_, input, output);
}

bool TNkfProgram::Version(QString* version) const {
    QByteArray out;
    if (!Run({QStringLiteral("--version")}, QByteArray(), &out))
        return false;
    const QString first = QString::fromUtf8(out).section(QLatin1Char('\n'), 0, 0).trimmed();
    const int at = first.indexOf(QLatin1String("Version "));
    *version = at >= 0 ? first.mid(at + 8).trimmed() : first;
    return !version->isEmpty();
}

bool TNkfProgram::Run(const QStringList& args, const QByteArray& input, QByteArray* output) const {
    if (!loaded_)
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(path_, args, QIODevice::ReadWrite);
    if (!p.waitForStarted(kTimeoutMs))
        return false;
    p.write(input);
    // Ends the program's input; a converter reading to the end of stdin would otherwise wait until
    // the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(kTimeoutMs)) {
        p.kill();
        // Gives the killed process a second to end before the QProcess is destroyed.
        p.waitForFinished(1000);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    *output = p.readAllStandardOutput();
    return true;
}

} // namespace Platform
