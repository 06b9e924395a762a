/*
 * Pins how the position of a mail kind in a box maps to its numeric code and back, which codes
 * count as valid, and the texts shown for each kind. Positions and codes part ways after 2 because
 * codes 3 and 4 have no position, so one table is checked in both directions. Out-of-range input
 * is treated differently by each function: some throw, some fall back to a default.
 */
#include "Tmailtype.h"
#include "Exceptions.h"
#include "UserInteraction.h"

#include <gtest/gtest.h>

namespace {

TEST(TmailtypeTest, BoxPositionsAndCodes) {
    const int codes[] = {0, 1, 2, 5, 6, 7};
    // Position 3 stands for code 5, and code 5 leads back to position 3.
    for (int pos = 0; pos < 6; ++pos) {
        EXPECT_EQ(MailTypeFromComboIndex(pos), codes[pos]);
        EXPECT_EQ(MailTypeToComboIndex(codes[pos]), pos);
    }
    for (int bad : {-1, 6, 100}) {
        try {
            MailTypeFromComboIndex(bad);
            FAIL() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "予期せぬエラー(491)");
        }
    }
    // A bad position throws, but an unknown code quietly gives position 0.
    EXPECT_EQ(MailTypeToComboIndex(-1), 0);
    EXPECT_EQ(MailTypeToComboIndex(42), 0);
}

TEST(TmailtypeTest, WithdrawnKindsWarnAndFallBack) {
    TRecordingUserInteraction ui;
    IUserInteraction* previous = SetUserInteraction(&ui);
    EXPECT_EQ(MailTypeToComboIndex(3), 0);
    EXPECT_EQ(MailTypeToComboIndex(4), 0);
    // The recorder is a local object, so the previous handler goes back before an ASSERT can leave
    // the function early.
    SetUserInteraction(previous);
    const auto records = ui.Records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].kind, "warning");
    EXPECT_TRUE(
        records[0].message.startsWith("Shuriken/Shuriken Pro形式のファイルのサポートは終了しました。\n"));
    EXPECT_TRUE(records[0].message.endsWith(kOldVersionDownloadUrl));
    EXPECT_TRUE(records[1].message.startsWith("Eudoraのmbxファイルのサポートは終了しました。"));
}

TEST(TmailtypeTest, StrictAndLenientConversion) {
    for (int v = -1; v <= 7; ++v)
        EXPECT_EQ(CheckMailType(v), v);
    for (int v : {8, -2, 1000}) {
        try {
            CheckMailType(v);
            FAIL() << v;
        } catch (const Exception& e) {
            EXPECT_EQ(e.HelpContext(), 1);
            EXPECT_TRUE(e.Message().startsWith("メールの処理方法が不正です。\nこのエラーはバグです。"));
        }
        // The strict check throws for 8, while the lenient one turns it into -1, itself an
        // accepted value.
        EXPECT_EQ(MailTypeFromInt(v), -1);
    }
    EXPECT_EQ(MailTypeFromInt(-1), -1);
    EXPECT_EQ(MailTypeFromInt(7), 7);
}

TEST(TmailtypeTest, NamesAndHints) {
    const QStringList names = MailTypeNames("", "から");
    ASSERT_EQ(names.size(), 6);
    EXPECT_EQ(names[0], "メールをコピーしたフォルダ(EMLファイル)から");
    EXPECT_EQ(names[5], "Thunderbirdのメールから");
    EXPECT_EQ(MailTypeNames("[", "]")[3], "[テキストファイル]");
    EXPECT_EQ(MailTypeLocationHint(7),
              std::make_pair(186, QString("変換するThunderbirdのメールファイルを指定してください。")));
    EXPECT_EQ(MailTypeLocationHint(0).first, 38);
    EXPECT_EQ(MailTypeLocationHint(5).first, 168);
    // A code without a position has no hint: number 0 and a null text.
    EXPECT_EQ(MailTypeLocationHint(3), std::make_pair(0, QString()));
}

} // namespace
