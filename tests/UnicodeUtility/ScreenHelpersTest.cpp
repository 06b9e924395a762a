#include "ArgsParser.h"
#include "Exceptions.h"
#include "FontUtility.h"
#include "UserInteraction.h"
#include "UtilityFiles.h"
#include "UtilityVclUtils.h"
#include "UtilityWindows.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace Utility::VclUtils;

TEST(ScreenHelpersTest, WaitCursorGuardsNestInEitherOrder) {
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    {
        auto first = CreateCursorHourGlass();
        EXPECT_EQ(ui.WaitCursorDepth(), 1);
        EXPECT_EQ(ui.ProcessMessagesCalls(), 1); // the cursor shows before the work starts
        auto second = TUtilityFiles::CreateCursorHourGlass();
        auto copy = second;
        second.reset();
        EXPECT_EQ(ui.WaitCursorDepth(), 2);
        first.reset(); // released in creation order
        EXPECT_EQ(ui.WaitCursorDepth(), 1);
    }
    EXPECT_EQ(ui.WaitCursorDepth(), 0);
    try {
        auto guard = CreateCursorHourGlass();
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(ui.WaitCursorDepth(), 0);
}

TEST(ScreenHelpersTest, FolderChooserAndWebPages) {
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    QString folder = "/start";
    EXPECT_FALSE(SelectDirectory(nullptr, "保存先", "フォルダ", "/start", folder));
    EXPECT_EQ(folder, "/start");
    ui.QueueFolder("/chosen");
    EXPECT_TRUE(SelectDirectory(nullptr, "保存先", "フォルダ", "/start", folder));
    EXPECT_EQ(folder, "/chosen");
    TUtilityFiles::OpenWebSite("https://example.com/download");
    const auto records = ui.Records();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].kind, "folder");
    EXPECT_EQ(records[0].message, "保存先");
    EXPECT_EQ(records[2].kind, "url");
    EXPECT_EQ(records[2].message, "https://example.com/download");

    THeadlessUserInteraction headless;
    TScopedUserInteraction quiet(&headless);
    EXPECT_FALSE(SelectDirectory(nullptr, "c", "l", "/start", folder));
}

TEST(ScreenHelpersTest, ArgsParser) {
    TArgsParser args;
    args.Add("-charset:128");
    args.Add("/NAME:ＭＳ ゴシック");
    args.Add("-sizes");
    EXPECT_TRUE(args.Has("charset"));
    EXPECT_EQ(args.Get("charset"), "128");
    EXPECT_FALSE(args.Has("color"));
    EXPECT_EQ(args.Get("color"), "");
    EXPECT_EQ(args.Get("name"), "ＭＳ ゴシック");
    EXPECT_TRUE(args.Has("size")); // a prefix match
    EXPECT_EQ(args.Get("size"), "s");
    EXPECT_EQ(args.Get(""), "");
}

TEST(ScreenHelpersTest, TextMapping) {
    using Utility::Windows::TStringUtils;
    const struct {
        const char* in;
        unsigned flags;
        const char* out;
    } cases[] = {
        {"abcｶﾞ", LCMAP_FULLWIDTH, "ａｂｃガ"},
        {"ＡＢＣ１２３", LCMAP_HALFWIDTH, "ABC123"},
        {"ひらがな", LCMAP_KATAKANA, "ヒラガナ"},
        {"カタカナ", LCMAP_HIRAGANA, "かたかな"},
        {"MiXed", LCMAP_UPPERCASE, "MIXED"},
        {"abc", LCMAP_UPPERCASE | LCMAP_FULLWIDTH, "ＡＢＣ"},
        {"abc", 0x1, "abc"},                               // unknown flag
        {"abc", LCMAP_HALFWIDTH | LCMAP_FULLWIDTH, "abc"}, // contradicting flags
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStringUtils::Convert(QString::fromUtf8(c.in), c.flags), QString::fromUtf8(c.out)) << c.in;
}

TEST(ScreenHelpersTest, ProcessesAndErrorTexts) {
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    EXPECT_EQ(TCreateProcess::ExecAndWait("/bin/sh -c \"sleep 0.3; exit 3\""), 3);
    EXPECT_GT(ui.ProcessMessagesCalls(), 0);
    EXPECT_EQ(TCreateProcess::ExecAndWait("/nonexistent/program arg"), -1);
    EXPECT_EQ(TCreateProcess::ExecAndWait(""), -1);

    EXPECT_FALSE(TUtilityFiles::GetErrorMessage(ENOENT).isEmpty());
    EXPECT_TRUE(TUtilityFiles::GetErrorMessage(987654).isEmpty());
    errno = EACCES;
    EXPECT_EQ(TUtilityFiles::GetLastErrorMessage(), TUtilityFiles::GetErrorMessage(EACCES));
}

} // namespace

namespace {

TEST(FontUtilityTest, FontTextRoundTripAndStyleNames) {
    TFont font;
    font.Charset = 128;
    font.Color = "clRed";
    font.Name = "ＭＳ Ｐゴシック";
    font.Size = 11;
    font.Style = 1 | 4;
    const QString text = TFontUtility::FontToStr(&font);
    EXPECT_EQ(text, "-charset:128,-color:clRed,\"-name:ＭＳ Ｐゴシック\",-size:11,-style:5");
    EXPECT_EQ(*TFontUtility::StrToFont(text), font);
    EXPECT_TRUE(TFontUtility::FontToStr(nullptr).isEmpty());
    const auto partial = TFontUtility::StrToFont("-size:14,-bogus:1");
    EXPECT_EQ(partial->Size, 14);
    EXPECT_EQ(partial->Charset, TFont().Charset);

    EXPECT_EQ(TFontUtility::GetStylesText(1 | 2 | 8), "太字,斜体,打ち消し線");
    EXPECT_EQ(TFontUtility::GetStyleText(fsUnderline), "下線");
    try {
        TFontUtility::GetStyleText(7);
        FAIL();
    } catch (const EArgumentException& e) {
        EXPECT_EQ(e.Message(), "不明なフォントのスタイル特性です");
    }
    EXPECT_EQ(TFontUtility::GetCharsetText(128), "SHIFTJIS_CHARSET");
    EXPECT_EQ(TFontUtility::GetCharsetText(99), "99");
}

} // namespace
