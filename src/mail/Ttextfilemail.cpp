/*
 * Splits a text into a header map and body lines once, in the constructor; the getters then hand
 * out the stored results.
 */
#include "Ttextfilemail.h"

#include "StringUtility.h"

TTextFileMail::TTextFileMail(const QString& mailText) {
    const QStringList lines = TUtility::SplitLine(mailText);
    qsizetype i = 0;
    for (; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty()) {
            ++i;
            break;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            FHeaderMap[QString()] = QStringList{line};
        else
            FHeaderMap[line.left(colon + 1).toUpper()] = QStringList{line.mid(colon + 1)};
    }
    // Here i is just past the empty line; without one it equals the line count and the body is
    // empty.
    FBody = lines.mid(i);
}

TTextFileMail::~TTextFileMail() = default;

THeaderMap TTextFileMail::GetHeaderMap() const {
    return FHeaderMap;
}

QStringList TTextFileMail::GetBody() const {
    return FBody;
}

QString TTextFileMail::GetBoundary() const {
    return QString();
}

QString TTextFileMail::GetFilePath() const {
    return FFilePath;
}

QStringList TTextFileMail::GetAttachedFileNames() const {
    return QStringList();
}
