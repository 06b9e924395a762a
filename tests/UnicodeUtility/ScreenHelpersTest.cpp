/*
 * Tests the desktop helpers without a screen: wait cursor, folder chooser, web pages, argument and
 * font texts, character mapping, child processes and shortcuts. A TRecordingUserInteraction, put
 * in place by a TScopedUserInteraction, receives what would go to the user and lets the test look
 * at it afterwards. The shortcut tests work on real files, but inside temporary directories. There
 * they write desktop entries and symbolic links, then resolve, find and delete them through
 * TShell.
 */
#include "ArgsParser.h"
#include "Exceptions.h"
#include "FontUtility.h"
#include "UserInteraction.h"
#include "UtilityFiles.h"
#include "UtilityVclUtils.h"
#include "UtilityWindows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace Utility::VclUtils;

TEST(ScreenHelpersTest, WaitCursorGuardsNestInEitherOrder) {
    // Declared before the scope that refers to it, so that it is destroyed after it.
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    {
        auto first = CreateCursorHourGlass();
        EXPECT_EQ(ui.WaitCursorDepth(), 1);
        EXPECT_EQ(ui.ProcessMessagesCalls(), 1); // the cursor shows before the work starts
        // Both factories count on the same depth, so guards from either may overlap.
        auto second = TUtilityFiles::CreateCursorHourGlass();
        auto copy = second;
        // The copy still holds this guard, so the depth stays at 2; it falls only when the last
        // holder lets go.
        second.reset();
        EXPECT_EQ(ui.WaitCursorDepth(), 2);
        first.reset(); // released in creation order
        EXPECT_EQ(ui.WaitCursorDepth(), 1);
    }
    EXPECT_EQ(ui.WaitCursorDepth(), 0);
    try {
        // No explicit release here: unwinding the stack destroys the guard before the handler
        // runs.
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
    // With no folder queued the chooser behaves as if cancelled and must leave the variable as it
    // was.
    EXPECT_FALSE(SelectDirectory(nullptr, "保存先", "フォルダ", "/start", folder));
    EXPECT_EQ(folder, "/start");
    ui.QueueFolder("/chosen");
    EXPECT_TRUE(SelectDirectory(nullptr, "保存先", "フォルダ", "/start", folder));
    EXPECT_EQ(folder, "/chosen");
    TUtilityFiles::OpenWebSite("https://example.com/download");
    const auto records = ui.Records();
    // The cancelled request is recorded too: two folder requests and one page.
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
    // A slash works like a dash, names ignore case, and everything after the colon belongs to the
    // value, blanks included.
    args.Add("/NAME:ＭＳ ゴシック");
    args.Add("-sizes");
    EXPECT_TRUE(args.Has("charset"));
    EXPECT_EQ(args.Get("charset"), "128");
    EXPECT_FALSE(args.Has("color"));
    EXPECT_EQ(args.Get("color"), "");
    EXPECT_EQ(args.Get("name"), "ＭＳ ゴシック");
    EXPECT_TRUE(args.Has("size")); // a prefix match
    // The value is what follows the matched name: "sizes" without "size" leaves "s".
    EXPECT_EQ(args.Get("size"), "s");
    EXPECT_EQ(args.Get(""), "");
}

TEST(ScreenHelpersTest, TextMapping) {
    using Utility::Windows::TStringUtils;
    // Half-width ka and its separate voicing mark become a single full-width character. Flags can
    // be combined, but an unknown or contradicting set gives the text back unchanged.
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
    // The result is the child's exit code. The pause keeps it running long enough for the wait to
    // process messages, which the next line checks.
    EXPECT_EQ(TCreateProcess::ExecAndWait("/bin/sh -c \"sleep 0.3; exit 3\""), 3);
    EXPECT_GT(ui.ProcessMessagesCalls(), 0);
    // A program that cannot be started, or an empty command, is told apart from an exit code by
    // -1.
    EXPECT_EQ(TCreateProcess::ExecAndWait("/nonexistent/program arg"), -1);
    EXPECT_EQ(TCreateProcess::ExecAndWait(""), -1);

    EXPECT_FALSE(TUtilityFiles::GetErrorMessage(ENOENT).isEmpty());
    EXPECT_TRUE(TUtilityFiles::GetErrorMessage(987654).isEmpty());
    errno = EACCES;
    EXPECT_EQ(TUtilityFiles::GetLastErrorMessage(), TUtilityFiles::GetErrorMessage(EACCES));
}

// ASSERT_TRUE needs a function returning void, and it leaves only this helper: after a failed open
// the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(ShortcutTest, DesktopEntriesAndLinksResolveToTheirTargets) {
    QTemporaryDir dir;
    // Blanks, quotes and the characters Exec gives a meaning to survive the round trip.
    const QString target = dir.filePath("my apps/a\"b`$x%1\\.bin");
    ASSERT_TRUE(TShell::CreateShortCutLink(target, dir.path()));
    // Without a given name the shortcut is called after the target's file name, with a Japanese
    // suffix meaning "shortcut to".
    const QString made = dir.filePath("a\"b`$x%1\\.binへのショートカット.desktop");
    ASSERT_TRUE(QFile::exists(made));
    EXPECT_EQ(TShell::GetLinkPathName(made), target);
    QFile entry(made);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains(("\nPath=" + dir.filePath("my apps") + "\n").toUtf8()));
    ASSERT_TRUE(TShell::CreateShortCutLink("/usr/bin/keltramain", dir.path(), "Keltra"));
    EXPECT_EQ(TShell::GetLinkPathName(dir.filePath("Keltra.desktop")), "/usr/bin/keltramain");
    // A name that would lead out of the chosen folder is refused.
    EXPECT_FALSE(TShell::CreateShortCutLink("/usr/bin/keltramain", dir.path(), "../elsewhere"));

    // Of Exec only the program counts, without its quotes, arguments or field codes such as %U. A
    // link entry answers with its URL, and an Exec line outside the [Desktop Entry] group is
    // ignored.
    const struct {
        const char* name;
        const char* content;
        const char* target;
    } entries[] = {
        {"browser.desktop", "[Desktop Entry]\nName=B\nExec=/usr/bin/web-browser %U\n",
         "/usr/bin/web-browser"},
        {"quoted.desktop", "[Desktop Entry]\nExec=\"/opt/a b/run\" --x\n", "/opt/a b/run"},
        {"site.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.com/\n", "https://example.com/"},
        {"other-group.desktop", "[Desktop Action new]\nExec=/bin/false\n", ""},
        {"empty.desktop", "", ""},
    };
    for (const auto& e : entries) {
        WriteFile(dir.filePath(e.name), e.content);
        EXPECT_EQ(TShell::GetLinkPathName(dir.filePath(e.name)), e.target) << e.name;
    }
    // The link stores a relative path, which must be resolved from the link's own folder and not
    // from the working directory.
    ASSERT_TRUE(QFile::link("my apps/prog", dir.filePath("rel-link")));
    EXPECT_EQ(TShell::GetLinkPathName(dir.filePath("rel-link")), dir.filePath("my apps/prog"));
    EXPECT_EQ(TShell::GetLinkPathName(dir.filePath("missing.desktop")), "");
}

TEST(ShortcutTest, FindAndDeleteTouchOnlyTheMatchingShortcut) {
    QTemporaryDir dir;
    const QString program = dir.filePath("bin/keltramain");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("bin")));
    // The program has to exist, or the later check that deleting spares it would prove nothing.
    WriteFile(program, "#!/bin/sh\n");
    // Each decoy misses in one way: a-other has another target, b-case differs only in letter
    // case, and c-plain has the right content but not the .desktop extension.
    WriteFile(dir.filePath("a-other.desktop"), "[Desktop Entry]\nExec=/usr/bin/other\n");
    WriteFile(dir.filePath("b-case.desktop"),
              ("[Desktop Entry]\nExec=" + dir.filePath("bin/KELTRAMAIN")).toUtf8());
    WriteFile(dir.filePath("c-plain.txt"), ("[Desktop Entry]\nExec=" + program).toUtf8());
    ASSERT_TRUE(QFile::link(program, dir.filePath("d-link")));
    ASSERT_TRUE(TShell::CreateShortCutLink(program, dir.path(), "e-made"));

    EXPECT_EQ(TShell::FindFileShortCutLink(program, dir.path()), dir.filePath("d-link"));
    // One call removes one shortcut: first d-link, then e-made.desktop, and the third call finds
    // none and returns false.
    EXPECT_TRUE(TShell::DeleteShorCutLink(program, dir.path()));
    EXPECT_TRUE(QFile::exists(program)); // the link goes, never its target
    EXPECT_EQ(TShell::FindFileShortCutLink(program, dir.path()), dir.filePath("e-made.desktop"));
    EXPECT_TRUE(TShell::DeleteShorCutLink(program, dir.path()));
    EXPECT_FALSE(TShell::DeleteShorCutLink(program, dir.path()));
    EXPECT_TRUE(QFile::exists(dir.filePath("b-case.desktop")));
    EXPECT_TRUE(QFile::exists(dir.filePath("c-plain.txt")));
    EXPECT_EQ(TShell::FindFileShortCutLink(program, dir.filePath("no-such-folder")), "");
}

TEST(ShortcutTest, StartupFolderIsTheAutostartFolder) {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Points the autostart folder into the temporary directory, so the test does not touch the
    // user's own startup entries. The directory starts empty, so the autostart folder has to be
    // created by the call below.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    EXPECT_TRUE(TShell::CreateShortCutLinkToStartup("/usr/bin/keltratimer", "keltratimer"));
    EXPECT_TRUE(QFile::exists(config.filePath("autostart/keltratimer.desktop")));
    // The entry is found by its target; its name is not passed.
    EXPECT_TRUE(TShell::DeleteShortCutLinkFromStartup("/usr/bin/keltratimer"));
    EXPECT_FALSE(QFile::exists(config.filePath("autostart/keltratimer.desktop")));
    qputenv("XDG_CONFIG_HOME", saved);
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
    // The item with a blank in it is quoted as a whole, name and value together, and the style is
    // written as the sum of its bits, 1 + 4 = 5.
    EXPECT_EQ(text, "-charset:128,-color:clRed,\"-name:ＭＳ Ｐゴシック\",-size:11,-style:5");
    EXPECT_EQ(*TFontUtility::StrToFont(text), font);
    EXPECT_TRUE(TFontUtility::FontToStr(nullptr).isEmpty());
    // Unknown names are skipped, and properties the text does not mention keep the values of a
    // fresh TFont.
    const auto partial = TFontUtility::StrToFont("-size:14,-bogus:1");
    EXPECT_EQ(partial->Size, 14);
    EXPECT_EQ(partial->Charset, TFont().Charset);

    // This call takes a sum of bits and joins the names with commas: 1, 2 and 8 are bold, italic
    // and strikeout. GetStyleText below takes a single style and raises on a value it does not
    // know.
    EXPECT_EQ(TFontUtility::GetStylesText(1 | 2 | 8), "太字,斜体,打ち消し線");
    EXPECT_EQ(TFontUtility::GetStyleText(fsUnderline), "下線");
    try {
        TFontUtility::GetStyleText(7);
        FAIL();
    } catch (const EArgumentException& e) {
        EXPECT_EQ(e.Message(), "不明なフォントのスタイル特性です");
    }
    EXPECT_EQ(TFontUtility::GetCharsetText(128), "SHIFTJIS_CHARSET");
    // A charset without a known name comes back as its number.
    EXPECT_EQ(TFontUtility::GetCharsetText(99), "99");
}

} // namespace
