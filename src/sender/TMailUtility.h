#pragma once
// Header and body texts of the mails the sending program writes: ISO-2022-JP throughout.
#include "MailMessage.h"

#include <QByteArray>
#include <QString>

namespace sender {

class TMailUtility {
public:
    // The code page every mail goes out in.
    static constexpr unsigned kJisCodePage = 50220;
    static constexpr int kMaxEncodedWord = ::kMaxEncodedWord;

    // The text as encoded words of the code page under its upper-case charset name (see
    // ::EncodeHeaderWord).
    static QString EncodeHeaderWord(const QString& text, unsigned codePage);
    // The body as ISO-2022-JP bytes, after the JIS X 0208 mapping fix.
    static QByteArray ToJisBodyText(const QString& text);
    // The upper-case charset name of a code page ("ISO-2022-JP" for 50220).
    static QString Charset(unsigned codePage);
};

} // namespace sender
