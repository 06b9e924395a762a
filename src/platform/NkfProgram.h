#pragma once
// Runs the nkf program (Debian package nkf) as the Japanese code converter: options are set first,
// then each conversion feeds the bytes through the program's stdin and reads its stdout. The
// program is started with an argument vector, never through a shell.
#include <QByteArray>
#include <QList>
#include <QString>

namespace Platform {

class TNkfProgram {
public:
    // An empty path means the system's nkf.
    explicit TNkfProgram(const QString& programPath = QString());

    // True when the program file exists and may be run.
    bool Loaded() const { return loaded_; }
    const QString& ProgramPath() const { return path_; }

    // Splits the option text at blanks and keeps it for the next conversions. Answers -1 and keeps
    // the previous options when a word is not an option (nkf would open it as an input file).
    int SetNkfOption(const QByteArray& option);
    // Converts the bytes with the current options. False when the program cannot be run, fails or
    // does not finish in time.
    bool Convert(const QByteArray& input, QByteArray* output) const;
    // The version the program reports, false when it cannot be learned.
    bool Version(QString* version) const;

private:
    bool Run(const QStringList& args, const QByteArray& input, QByteArray* output) const;

    QString path_;
    bool loaded_ = false;
    QStringList options_;
};

} // namespace Platform
