#include "ServerBytes.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Platform;

// What the server sends is kept one to one: valid UTF-8 reads as it always did, and no two byte
// strings read alike, however broken.
TEST(ServerBytesTest, EveryByteStringReadsAsTextOfItsOwn) {
    const QByteArray valid[] = {"uid-0001",         "日本語のUIDL",
                                "\xF0\xA0\xAE\xB7", "\xEF\xBF\xBD\xEF\xBF\xBD",
                                "\xEF\xBF\xBE",     QByteArray("a\0b", 3)};
    const QByteArray broken[] = {
        "\xFF\xFE",
        "\xFE\xFF",
        "\xC3",
        "\xC3(",
        "\xC0\xAF",
        "\xE0\x80\xAF",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xF0\x9F\x98\x80\x80",
        "\xF0\x90\x82\x80\xDC",
        "\xEF\xBF\xBD\xFF",
        "\x80\xE3\x81\x82",
    };
    QSet<QString> seen;
    for (const QByteArray& bytes : valid) {
        const QString text = DecodeServerBytes(bytes);
        EXPECT_EQ(text, QString::fromUtf8(bytes)) << bytes.toHex().constData();
        EXPECT_FALSE(HasRawServerBytes(text)) << bytes.toHex().constData();
        EXPECT_EQ(EncodeServerBytes(text), bytes) << bytes.toHex().constData();
        EXPECT_EQ(ShowServerText(text), text);
        seen.insert(text);
    }
    for (const QByteArray& bytes : broken) {
        const QString text = DecodeServerBytes(bytes);
        EXPECT_TRUE(HasRawServerBytes(text)) << bytes.toHex().constData();
        EXPECT_EQ(EncodeServerBytes(text), bytes) << bytes.toHex().constData();
        EXPECT_FALSE(seen.contains(text)) << bytes.toHex().constData();
        seen.insert(text);
    }
    // A character beyond the first plane whose low half looks like a raw byte stays a character.
    EXPECT_EQ(DecodeServerBytes("\xF0\x90\x82\x80\xDC"), QStringLiteral("\U00010080") + QChar(0xDCDC));
    EXPECT_EQ(ShowServerText(DecodeServerBytes("\xFF\xFE-受")), QStringLiteral("\\xFF\\xFE-受"));
}
