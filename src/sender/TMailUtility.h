#pragma once
// Header and body texts of the mails the sending program writes: ISO-2022-JP throughout.
#include <QByteArray>
#include <QString>

namespace sender {

class TMailUtility {
public:
    // The code page every mail goes out in.
    static constexpr unsigned kJisCodePage = 50220;
    // Longest encoded word a header may hold.
    static constexpr int kMaxEncodedWord = 75;

    // The text as RFC 2047 encoded words in the B encoding (also for plain ASCII), each word at most
    // kMaxEncodedWord characters and starting and ending in the ASCII state; words after the first
    // go on lines of their own, after CR LF and a blank. Empty for an empty text.
    static QString EncodeHeaderWord(const QString& text, unsigned codePage);
    // The body as ISO-2022-JP bytes, after the JIS X 0208 mapping fix.
    static QByteArray ToJisBodyText(const QString& text);
    // The upper-case charset name of a code page ("ISO-2022-JP" for 50220).
    static QString Charset(unsigned codePage);
};

} // namespace sender
