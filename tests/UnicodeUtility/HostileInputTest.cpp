// Random bytes and truncated pieces of real headers through every reader of outside text: each must
// answer or raise its own error, never crash or read out of bounds (the sanitizer build checks that).
#include "Base64.h"
#include "EMailAddress.h"
#include "Exceptions.h"
#include "Rfc822Date.h"
#include "StringList.h"
#include "StringUtility.h"
#include "UUDecoder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The results are thrown away because only the way each call ends counts. Two calls may raise
// EConvertError and are caught one by one, so an error in one does not keep the readers below it
// from running. An exception from any other call leaves this function and fails the test.
void FeedEverything(const QByteArray& bytes) {
    // Latin-1 gives one character for each byte, so nothing is lost or merged before the text
    // readers see it.
    const QString text = QString::fromLatin1(bytes);
    TBase64::Decode(bytes);
    TQuotedPrintable::Decode(bytes);
    Platform::UUDecodeLine(bytes);
    TUtility::SplitLine(bytes);
    TUtility::Split(bytes, QList<QByteArray>{"\r\n", "\r", "\n"}, true);
    TIdEMailAddressList list(text);
    for (const auto& item : list)
        TIdEMailAddressItem(item.Text());
    Platform::SplitCommaText(text);
    TDateTime dt;
    Platform::TryParseRfc822Date(text, &dt);
    try {
        TMailUtils::ConvertDateTime_RFC2822(text);
    } catch (const EConvertError&) {
    }
    try {
        TUtility::UrlDecode(bytes);
    } catch (const EConvertError&) {
    }
    TMailUtils::GetMailName(text);
    QStringList addresses;
    TMailUtils::GetMailAddressAll(text, addresses);
    TUtility::ParseCommandLine(text);
    TUtility::HTMLUnescape(text);
    TUtility::RemoveHtmlTag(text);
    TUtility::WordRapSingleLine(text, 7, "\n");
    // Reading as UTF-8 brings in characters beyond Latin-1, and malformed sequences arrive as
    // U+FFFD.
    TUtility::SetByteLength(QString::fromUtf8(bytes), 9);
    TUtility::ToZenkaku(QString::fromUtf8(bytes));
    TStringSeparator(text, "\\/");
}

TEST(HostileInputTest, RandomBytesAndCutHeaders) {
    std::mt19937 gen(2026);
    const QByteArray alphabet("=?@<>\"(),:;-+ \t\r\n0123456789ABCDEFabcdefJanFebMon%\\&#x;`!M\x80\xff\x1b$B",
                              56);
    // Odd rounds draw from all 256 byte values, even ones from the alphabet, where pieces of
    // header syntax come up far more often.
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        const int len = int(gen() % 80);
        for (int i = 0; i < len; ++i)
            bytes += (round % 2) ? char(gen() & 0xFF) : alphabet[int(gen() % alphabet.size())];
        FeedEverything(bytes);
    }
    const QByteArray header = "\"Yamada, Taro\" <taro@example.jp>, Fri, 15 Jan 2010 10:00:00 +0900 (JST) "
                              "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?= =E6=97=A5=\r\n %41";
    // The bound is inclusive, so the uncut header is fed too.
    for (qsizetype cut = 0; cut <= header.size(); ++cut)
        FeedEverything(header.left(cut));
    FeedEverything(QByteArray());
}

} // namespace
