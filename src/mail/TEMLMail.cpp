#include "TEMLMail.h"

namespace {

// The line after a file's final line break is no line of the mail.
QList<QByteArray> WithoutLastEmptyLine(const QList<QByteArray>& rawLines) {
    if (!rawLines.isEmpty() && rawLines.last().isEmpty())
        return rawLines.mid(0, rawLines.size() - 1);
    return rawLines;
}

} // namespace

TEMLMail::TEMLMail(const QList<QByteArray>& rawLines, TParseOption option, const QString& attachmentFolder)
    : TMail(WithoutLastEmptyLine(rawLines), option, 50220, attachmentFolder) {}

TEMLMail::~TEMLMail() = default;

QString TEMLMail::GetFilePath() const {
    return FFilePath;
}
