#include "TEMLMail.h"

namespace {

// The line after a file's final line break is no line of the mail.
QList<QByteArray> WithoutLastEmptyLine(QList<QByteArray> rawLines) {
    if (!rawLines.isEmpty() && rawLines.last().isEmpty())
        rawLines.removeLast();
    return rawLines;
}

} // namespace

TEMLMail::TEMLMail(QList<QByteArray> rawLines, TParseOption option, const QString& attachmentFolder)
    : TMail(WithoutLastEmptyLine(std::move(rawLines)), option, 50220, attachmentFolder) {}

TEMLMail::~TEMLMail() = default;

QString TEMLMail::GetFilePath() const {
    return FFilePath;
}
