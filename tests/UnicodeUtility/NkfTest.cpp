/*
 * Checks the wrapper that runs nkf as an external program to convert Japanese text. CreateNkf
 * takes the program's path, which lets tests point it at a missing file or at a small shell script
 * and so produce failures at will. Tests that need the real converter skip themselves where it is
 * not installed. Conversion errors arrive as ENkfException, and Raised turns them into text to
 * compare.
 */
#include "Nkf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace Nkf;

namespace {

bool HaveNkf() {
    return QFile::exists(QStringLiteral("/usr/bin/nkf"));
}

// Empty means that nothing was raised, so comparing with a message also fails when the call
// succeeds. Other exception types pass through.
QString Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENkfException& e) {
        return e.Message();
    }
    return QString();
}

// A stand-in converter program written by the test.
QString WriteScript(const QTemporaryDir& dir, const QByteArray& body) {
    // The name is fixed, so a second script needs a directory of its own, and the directory has to
    // live as long as the converter is used.
    const QString path = dir.filePath(QStringLiteral("fake-nkf"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body + "\n");
    // The file must be closed before it is run: the text has to be on disk, and Linux refuses to
    // execute a file still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(Nkf, MissingConverterReportsItselfAndFailsConversions) {
    INkfPtr nkf = CreateNkf(QStringLiteral("/nonexistent/nkf"));
    EXPECT_FALSE(nkf->GetEnabled());
    EXPECT_EQ(nkf->Init(), -1);
    EXPECT_TRUE(nkf->GetNkfVersion().isEmpty());
    // Asking for bytes gives an empty result here, whereas the text conversion below raises.
    EXPECT_TRUE(nkf->ConvertToBytes(QByteArray(), "-w").isEmpty());
    EXPECT_EQ(Raised([&] { nkf->ToUnicodeString(QByteArray("abc"), 50220); }),
              QStringLiteral("NKF32.DLL not found."));
}

TEST(Nkf, CodePageOptionsAndEnabledCodePages) {
    const struct {
        int cp;
        const char* option;
        bool enabled;
    } cases[] = {{932, "-wS", true},   {1200, "-wW16L", true}, {1201, "-wW16B", true},
                 {20932, "-wE", true}, {50220, "-wJ", true},   {65001, "-wW", true},
                 {51932, "-w", false}, {50221, "-w", false},   {0xFFFF, "-w", false}};
    // An unsupported code page falls back to plain "-w", so the option alone looks usable and
    // IsEnabledCodePage has to be asked separately.
    for (const auto& c : cases) {
        EXPECT_EQ(ToUnicodeOption(c.cp), QByteArray(c.option)) << c.cp;
        EXPECT_EQ(IsEnabledCodePage(c.cp), c.enabled) << c.cp;
    }
}

TEST(Nkf, ConvertsThroughTheSystemConverter) {
    if (!HaveNkf())
        GTEST_SKIP() << "nkf is not installed";
    INkfPtr nkf = CreateNkf();
    ASSERT_TRUE(nkf->GetEnabled());
    EXPECT_EQ(nkf->Init(), 0);
    EXPECT_FALSE(nkf->GetNkfVersion().isEmpty());
    const QString a = QString::fromUtf8("あいう");
    // ISO-2022-JP, EUC-JP, Shift_JIS and UTF-16LE bytes of the same text.
    EXPECT_EQ(nkf->ToUnicodeString(QByteArray("\x1b$B$\"$$$&\x1b(B"), 50220), a);
    EXPECT_EQ(nkf->ToUnicodeString(QByteArray("\xa4\xa2\xa4\xa4\xa4\xa6"), 20932), a);
    EXPECT_EQ(nkf->ToUnicodeString(QByteArray("\x82\xa0\x82\xa2\x82\xa4"), 932), a);
    // UTF-16LE puts the low byte first: U+3042 is 42 30.
    EXPECT_EQ(nkf->ToUnicodeString(QByteArray("\x42\x30\x44\x30\x46\x30", 6), 1200), a);
    EXPECT_EQ(nkf->ToSjisString(a), QByteArray("\x82\xa0\x82\xa2\x82\xa4"));
    EXPECT_EQ(nkf->ToHankakuKatakana(QString::fromUtf8("アイウ")), QString::fromUtf8("ｱｲｳ"));
    EXPECT_EQ(nkf->ToZenkakuKatakana(QString::fromUtf8("ｱｲｳ")), QString::fromUtf8("アイウ"));
    EXPECT_EQ(nkf->ToKatakana(a), QString::fromUtf8("アイウ"));
    EXPECT_EQ(nkf->B64HeaderDecodeString(QByteArray("=?ISO-2022-JP?B?GyRCJCIkJCQmGyhC?=")), a);
    EXPECT_EQ(nkf->B64DecodeToBytes(QStringLiteral("YWJj")), QByteArray("abc"));
}

TEST(Nkf, RefusesOptionWordsThatWouldNameFiles) {
    if (!HaveNkf())
        GTEST_SKIP() << "nkf is not installed";
    INkfPtr nkf = CreateNkf();
    // nkf takes a word without a dash as the name of an input file, so the whole option text is
    // refused before any conversion.
    EXPECT_EQ(Raised([&] { nkf->ConvertToBytes("x", "-w /etc/passwd"); }),
              QStringLiteral("SetNkfOption error."));
    EXPECT_EQ(Raised([&] { nkf->ConvertToBytes("x", "-w;ls"); }), QStringLiteral("SetNkfOption error."));
}

TEST(Nkf, TextResultLosesTrailingNulsAndFailureIsReported) {
    QTemporaryDir dir;
    // The script reads all its input first, so the writing side does not meet a closed pipe. The
    // shell's printf turns each \000 into one NUL byte.
    INkfPtr nul = CreateNkf(WriteScript(dir, "cat >/dev/null; printf 'ab\\000\\000'"));
    EXPECT_EQ(nul->ToUnicodeString(QByteArray("x")), QStringLiteral("ab"));
    // The byte result keeps both NULs: a, b and two zeros make 4.
    EXPECT_EQ(nul->ConvertToBytes("x", "-w").size(), 4);

    QTemporaryDir dir2;
    // The nonzero exit code alone makes the conversion fail.
    INkfPtr failing = CreateNkf(WriteScript(dir2, "cat >/dev/null; exit 2"));
    EXPECT_EQ(Raised([&] { failing->ToUnicodeString(QByteArray("x")); }),
              QStringLiteral("NkfConvertSafe error."));
}
