#include "TMailUtility.h"

#include "CodePageConv.h"
#include "UtilityCommon.h"

#include <QStringList>

namespace sender {

QString TMailUtility::Charset(unsigned codePage) {
    return Utility::Common::TCodePage::CodePageToCharset(uint16_t(codePage)).toUpper();
}

QString TMailUtility::EncodeHeaderWord(const QString& text, unsigned codePage) {
    if (text.isEmpty())
        return {};
    const QString prefix = QStringLiteral("=?") + Charset(codePage) + QStringLiteral("?B?");
    const QString suffix = QStringLiteral("?=");
    const qsizetype room = kMaxEncodedWord - prefix.size() - suffix.size();
    auto encode = [codePage](QStringView word) {
        return QString::fromLatin1(Platform::CodePages::Encode(word, codePage).toBase64());
    };

    QStringList words;
    qsizetype start = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is one character and never split.
        const qsizetype step = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        if (end > start && encode(QStringView(text).sliced(start, end + step - start)).size() > room) {
            words << prefix + encode(QStringView(text).sliced(start, end - start)) + suffix;
            start = end;
        }
        end += step;
    }
    words << prefix + encode(QStringView(text).sliced(start)) + suffix;

    QString result = words.join(QStringLiteral("\r\n "));
    while (!result.isEmpty() && result.back().unicode() <= 32)
        result.chop(1);
    return result;
}

QByteArray TMailUtility::ToJisBodyText(const QString& text) {
    return Platform::CodePages::Encode(text, kJisCodePage);
}

} // namespace sender
