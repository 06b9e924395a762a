/*
 * Exercises the INI classes from the bytes of a file to its values and back. TMemIniFile works on
 * a copy in memory that reaches the disk with UpdateFile, while TIniFile puts each write straight
 * into the file. The tests compare exact bytes to show that unrelated lines, the encoding and the
 * permissions survive a change. The later ones bound the time and memory that large or damaged
 * files may take.
 */
#include "IniFile.h"
#include "../support/ChildCost.h"
#include "AnsiCodec.h"
#include "Exceptions.h"
#include "IniLines.h"
#include "TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each test gets its own fixture object, and the folder goes away with it.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(IniFileTest, RoundTripsSectionsAndKeysInOrderAndIgnoresCase) {
    const QString path = Path("a.ini");
    {
        TMemIniFile ini(path);
        ini.WriteString("SYSTEM", "VERSION", "7");
        ini.WriteString("PARAM_0", "KEY", "abc");
        ini.WriteInteger("PARAM_0", "ROW_TYPE", 1);
        ini.WriteBool("CSV", "BACKUP", true);
        ini.WriteString("system", "version", "8"); // same key, other case
        ini.UpdateFile();
    }
    // A second object reads the file, so the values below have been through the disk.
    TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), QStringList({"SYSTEM", "PARAM_0", "CSV"}));
    EXPECT_EQ(ini.ReadSection("param_0"), QStringList({"KEY", "ROW_TYPE"}));
    EXPECT_EQ(ini.ReadString("System", "Version"), "8");
    EXPECT_EQ(ini.ReadInteger("PARAM_0", "row_type", -1), 1);
    EXPECT_TRUE(ini.ReadBool("CSV", "BACKUP", false));
    EXPECT_EQ(ini.ReadInteger("CSV", "MISSING", 42), 42);
    // The first spelling of a name stays: writing system/version changed VERSION to 8 in its old
    // place and added no line. A true bool is stored as 1.
    EXPECT_EQ(ReadBytes(path),
              "[SYSTEM]\r\nVERSION=8\r\n[PARAM_0]\r\nKEY=abc\r\nROW_TYPE=1\r\n[CSV]\r\nBACKUP=1\r\n");
}

TEST_F(IniFileTest, ReadsIntegersAndBoolsLeniently) {
    TMemIniFile ini;
    // The blank before 12 is skipped, and "$" marks hexadecimal: $1F is 1 * 16 + 15 = 31. Text
    // that is no number gives the caller's default, and a bool is true for any number but 0, so -3
    // counts as true.
    ini.SetStrings({"[S]", "a= 12", "b=$1F", "c=x", "d=-3", "e=0"});
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 12);
    EXPECT_EQ(ini.ReadInteger("S", "b", 0), 31);
    EXPECT_EQ(ini.ReadInteger("S", "c", 5), 5);
    EXPECT_TRUE(ini.ReadBool("S", "d", false));
    EXPECT_FALSE(ini.ReadBool("S", "e", true));
    EXPECT_TRUE(ini.ReadBool("S", "c", true)); // not a number: the default
}

TEST_F(IniFileTest, ReadsEachEncodingByItsMark) {
    const QString text = QStringLiteral("件名①～");
    struct Case {
        const char* name;
        QByteArray bytes;
        TMemIniFile::Encoding encoding;
    };
    QByteArray utf16le("\xFF\xFE", 2);
    for (QChar c : QStringLiteral("[S]\r\nK=") + text + QStringLiteral("\r\n")) {
        // Little-endian puts the low byte first: U+4EF6 is written as F6 4E.
        utf16le.append(char(c.unicode() & 0xFF));
        utf16le.append(char(c.unicode() >> 8));
    }
    const Case cases[] = {
        // CP932: 件名 = 8C 8F 96 BC, ① = 87 40 (NEC extension), ～ = 81 60
        {"cp932", QByteArray("[S]\r\nK=\x8C\x8F\x96\xBC\x87\x40\x81\x60\r\n"), TMemIniFile::Encoding::Ansi},
        {"utf8", QByteArray("\xEF\xBB\xBF[S]\r\nK=") + text.toUtf8() + "\r\n", TMemIniFile::Encoding::Utf8},
        {"utf16le", utf16le, TMemIniFile::Encoding::Utf16LE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(c.name), c.bytes);
        TMemIniFile ini(Path(c.name));
        EXPECT_EQ(ini.ReadString("S", "K"), text);
        EXPECT_EQ(ini.FileEncoding(), c.encoding);
    }
}

TEST_F(IniFileTest, WithoutAMarkValidUtf8IsUtf8AndTheRestTheCodePage) {
    const QString folder = QStringLiteral("/home/太郎/受信メール");
    struct Case {
        const char* name;
        QByteArray value;
        QString expected;
        TMemIniFile::Encoding encoding;
    } cases[] = {
        {"utf8", folder.toUtf8(), folder, TMemIniFile::Encoding::Utf8NoBom},
        {"ascii", "/home/taro/mail", QStringLiteral("/home/taro/mail"), TMemIniFile::Encoding::Ansi},
        // 受信 in CP932 is not valid UTF-8
        {"cp932", "/home/\x8E\xF3\x90\x4D", QStringLiteral("/home/受信"), TMemIniFile::Encoding::Ansi},
        // UTF-8 with one stray CP932 byte pair: the whole file is code-page text
        {"mixed", "\xE5\x8F\x97\x8E\xF3", Platform::AnsiToUnicode("\xE5\x8F\x97\x8E\xF3"),
         TMemIniFile::Encoding::Ansi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = "[EML]\r\nDIRECTORY=" + c.value + "\r\n";
        WriteBytes(Path(c.name), bytes);
        TMemIniFile ini(Path(c.name));
        // Pure ASCII is valid both ways and is reported as Ansi. The byte 8E can't start a UTF-8
        // character, so one such byte is enough to make the whole file code-page text.
        EXPECT_EQ(ini.FileEncoding(), c.encoding);
        EXPECT_EQ(ini.ReadString("EML", "DIRECTORY"), c.expected);
    }
    // A UTF-8 file without a mark is written back as it came.
    TMemIniFile ini(Path("utf8"));
    // The new key goes to the end of its section, and saving adds no mark.
    ini.WriteString("EML", "MAILTYPE", "0");
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(Path("utf8")), "[EML]\r\nDIRECTORY=" + folder.toUtf8() + "\r\nMAILTYPE=0\r\n");
}

TEST_F(IniFileTest, LineBreaksInNamesOrValuesAreRefused) {
    const QString path = Path("p.ini");
    WriteBytes(path, "[EML]\r\nDIRECTORY=/mail\r\n");
    // A folder name that would add a section of its own.
    const QString inject = QStringLiteral("/mail\n[AFTER_TASK]\nAFTER_TASK_MOVE_MAIL=1");
    // LF, a lone CR and a closing CRLF are each tried as value, key and section name. A lone CR is
    // refused on writing even though the reader takes it as text.
    for (const QString& bad : {inject, QStringLiteral("a\rb"), QStringLiteral("a\r\n")}) {
        TMemIniFile ini(path);
        EXPECT_THROW(ini.WriteString("EML", "DIRECTORY", bad), EIniFileException);
        EXPECT_THROW(ini.WriteString("EML", bad, "x"), EIniFileException);
        EXPECT_THROW(ini.WriteString(bad, "K", "x"), EIniFileException);
        EXPECT_THROW(TIniFile(path).WriteString("EML", "DIRECTORY", bad), EIniFileException);
        // Saving after the refusals shows that they left nothing behind in memory: the file must
        // keep its first bytes.
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadBytes(path), "[EML]\r\nDIRECTORY=/mail\r\n");
}

TEST_F(IniFileTest, WritesCp932UnlessSomethingWouldBeLost) {
    TMemIniFile ini(Path("cp.ini"));
    // The file doesn't exist yet, so this also shows that a new file starts out in the code page.
    ini.WriteString("S", "K", QStringLiteral("日本語"));
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(Path("cp.ini")), QByteArray("[S]\r\nK=\x93\xFA\x96\x7B\x8C\xEA\r\n"));

    // U+1F600 and U+00E9 have no CP932 form: the file becomes UTF-8 with a mark and keeps them.
    const QString wide = QStringLiteral("café 😀 髙");
    ini.WriteString("S", "K", wide);
    ini.UpdateFile();
    // The encoding belongs to the file, so a single character without a CP932 form moves all its
    // text to UTF-8.
    EXPECT_TRUE(ReadBytes(Path("cp.ini")).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(TMemIniFile(Path("cp.ini")).ReadString("S", "K"), wide);
}

TEST_F(IniFileTest, DamagedOrMissingFilesReadAsEmpty) {
    EXPECT_TRUE(TMemIniFile(Path("none.ini")).ReadSections().isEmpty());
    // The length is passed because the first byte is zero, where a C string would end. The FF FE
    // that follows isn't at the start and so is no mark.
    WriteBytes(Path("junk.ini"), QByteArray("\x00\xFF\xFE\x81=\n[\n]]=[\n=x\n\x81", 15));
    TMemIniFile junk(Path("junk.ini"));
    EXPECT_EQ(junk.ReadString("S", "K", "d"), "d");
    QByteArray odd("\xFF\xFE\x41", 3); // UTF-16 with an odd byte count
    WriteBytes(Path("odd.ini"), odd);
    // After the mark only half a character is left, which yields no text.
    EXPECT_TRUE(TMemIniFile(Path("odd.ini")).ReadSections().isEmpty());
    // A path that can't be read as a file gives an empty object, not an exception.
    EXPECT_TRUE(TMemIniFile(dir.path()).ReadSections().isEmpty()); // a folder
}

TEST_F(IniFileTest, EraseAndDeleteKeepTheRest) {
    TMemIniFile ini;
    ini.SetStrings({"; head", "[A]", "x=1", "; note", "y=2", "", "[B]", "z=3"});
    // Names match without regard to case here too. Only the line of the key goes; the note beside
    // it and the blank line stay.
    ini.DeleteKey("a", "X");
    ini.EraseSection("b");
    // An unknown section is added at the end, after the lines that remain.
    ini.WriteString("C", "w", "4");
    EXPECT_EQ(ini.GetStrings(), QStringList({"; head", "[A]", "; note", "y=2", "", "[C]", "w=4"}));
    EXPECT_FALSE(ini.SectionExists("B"));
    EXPECT_TRUE(ini.ValueExists("C", "W"));
}

TEST_F(IniFileTest, UnwritableFileRaises) {
    TMemIniFile ini(Path("missing-dir/x.ini"));
    ini.WriteString("S", "K", "v");
    // The constructor and WriteString accept a path whose folder is missing; the error comes with
    // the save.
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
}

TEST_F(IniFileTest, DirectWritesChangeOnlyTheirKey) {
    const QString path = Path("project.klx");
    WriteBytes(path, QByteArray("; keep me\r\n[SYSTEM]\r\nVERSION=7\r\n\r\n[FORM_CONVERT]\r\nA=1\r\n"));
    TMemIniFile stale(path); // a reader that holds the old state
    TIniFile direct(path);
    direct.WriteInteger("FORM_CONVERT", "A", 2);
    direct.WriteInteger("FORM_CONVERT", "B", 3);
    // A changes in place and B is added at the end of its section, while the comment, the blank
    // line and the other section keep their bytes.
    EXPECT_EQ(ReadBytes(path),
              QByteArray("; keep me\r\n[SYSTEM]\r\nVERSION=7\r\n\r\n[FORM_CONVERT]\r\nA=2\r\nB=3\r\n"));
    // The older object doesn't read the file again, so it still holds 1 while the disk has 2.
    // Calling UpdateFile on it could write old values back.
    EXPECT_EQ(stale.ReadInteger("FORM_CONVERT", "A", 0), 1);
    EXPECT_EQ(TIniFile(path).ReadInteger("form_convert", "b", 0), 3);
}

TEST_F(IniFileTest, RewriteKeepsFilePermissions) {
    const QString path = Path("secret.ini");
    WriteBytes(path, "[S]\r\nK=1\r\n");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    // If the save puts a new file in the old one's place, it must carry the mode over, or the
    // default mode could let other users read it.
    TIniFile(path).WriteString("S", "K", "2");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, BlanksAroundNamesKeysAndValuesAreDropped) {
    // As people write INI files by hand; the ideographic space is text, not a blank.
    WriteBytes(Path("hand.ini"), "  [ Task_0 ]  \r\nKlxFilename = /a.KLX \r\n\tTaskName\t=\tDayTask\r\n"
                                 "Subject =  two  words \r\nEmpty =   \r\nWide=\xE3\x80\x80x\xE3\x80\x80\r\n"
                                 " = no key\r\n");
    const TMemIniFile ini(Path("hand.ini"));
    // Blanks go both outside and inside the brackets.
    EXPECT_EQ(ini.ReadSections(), QStringList{"Task_0"});
    const std::pair<const char*, QString> cases[] = {
        {"KlxFilename", "/a.KLX"}, {" taskname ", "DayTask"}, {"SUBJECT", "two  words"}, {"Empty", ""},
        {"Wide", "\u3000x\u3000"},
    };
    // The names asked for are trimmed as well. "Empty" exists with an empty value, so it gives
    // that and not "missing", and the two blanks inside "two  words" stay.
    for (const auto& [key, value] : cases)
        EXPECT_EQ(ini.ReadString(" task_0 ", key, "missing"), value) << key;
    // The line with nothing before its equals sign isn't counted as a key.
    EXPECT_EQ(ini.ReadSection("Task_0").size(), 5);
}

// The one rule of every INI reader: a line ends at LF (with a CR before it); a lone CR is text, so a
// value cannot start a section of its own with one.
TEST_F(IniFileTest, ALineEndsAtLfAndALoneCrIsText) {
    // The blank line in the middle is kept as an empty string, but the final LF doesn't start
    // another line.
    EXPECT_EQ(Platform::SplitIniLines("x\r[LOG]\r\n\nb=1\n"), QStringList({"x\r[LOG]", "", "b=1"}));
    TMemIniFile ini;
    ini.SetStrings({"[MAIL_SERVER]", "SmtpPassword=pw\r[LOG]\rMAIL=a.log"});
    // The value runs to the end of the string, CRs included, so the bracketed text inside it opens
    // no section.
    EXPECT_EQ(ini.ReadString("MAIL_SERVER", "SmtpPassword"), "pw\r[LOG]\rMAIL=a.log");
    EXPECT_FALSE(ini.SectionExists("LOG"));
}

// Hand-made or damaged files: memory stays a small multiple of the file (blank lines cost nothing)
// and the read takes moments.
TEST_F(IniFileTest, LargeFilesCostASmallMultipleOfTheirSize) {
    struct Case {
        const char* name;
        QByteArray body;
        double factor; // peak memory over file size
    };
    QByteArray keys;
    for (int i = 0; i < 800000; ++i)
        keys += "k" + QByteArray::number(i) + "=v\r\n";
    const Case cases[] = {
        {"blank", QByteArray(32 * 1024 * 1024, '\n'), 3.5},
        {"keys", keys, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        // One key before the bulk and one after it prove that the file was read to its end.
        WriteBytes(path, "[S]\r\nfirst=1\r\n" + c.body + "[T]\r\nlast=2\r\n");
        // Running the read in a child keeps the memory of this process, which still holds the test
        // data, out of the measured peak.
        const TChildCost cost = RunInChild([&] {
            const TMemIniFile ini(path);
            return ini.ReadString("S", "first") == "1" && ini.ReadString("T", "last") == "2";
        });
        EXPECT_TRUE(cost.ok);
        EXPECT_LT(cost.seconds, 10 * kTimeFactor);
        if (kMemoryIsMeasurable) {
            // For the blank file this allows 3.5 * 33554432 + 16000000, about 133 million bytes. A
            // separate string object per line would go far beyond that, as each line is a single
            // byte.
            EXPECT_LT(cost.peakKiB * 1024.0, c.factor * double(c.body.size()) + 16e6) << cost.peakKiB;
        }
    }
}

TEST_F(IniFileTest, FilesPastTheLimitsAreRefusedNamingTheFile) {
    QByteArray sections;
    // Counting up to and including the limit gives one section too many, and the numbers keep the
    // names distinct.
    for (qsizetype i = 0; i <= TMemIniFile::kMaxSections; ++i)
        sections += "[s" + QByteArray::number(i) + "]\n";
    QByteArray lines = "[S]\n";
    for (qsizetype i = 0; i <= TMemIniFile::kMaxLines; ++i)
        lines += "k=v\n";
    const std::pair<const char*, QByteArray> cases[] = {
        {"sections.ini", sections},
        {"lines.ini", lines},
        {"size.ini", QByteArray(TMemIniFile::kMaxFileBytes + 1, ' ')},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        WriteBytes(Path(name), bytes);
        QElapsedTimer timer;
        timer.start();
        try {
            TMemIniFile ini(Path(name));
            // ADD_FAILURE doesn't end the test, so the remaining cases still run.
            ADD_FAILURE() << "read " << ini.ReadSections().size() << " sections";
        } catch (const EIniFileException& e) {
            // The message must start with the path, so that the user can tell which file was
            // refused.
            EXPECT_TRUE(e.Message().startsWith(Path(name) + " は")) << e.Message().toStdString();
        }
        // A refusal has to come quickly too, not after a long parse.
        EXPECT_LT(timer.elapsed(), 10000 * kTimeFactor);
    }
    // Just within the limits is read.
    lines.chop(4);
    // Four bytes are one "k=v" line with its LF, so the same file with one line fewer is accepted.
    WriteBytes(Path("lines.ini"), lines);
    EXPECT_EQ(TMemIniFile(Path("lines.ini")).ReadString("S", "k"), "v");
}

// A section of many keys (the column widths of a wide result, a damaged file) is looked up by name
// without going through every key each time; the first of two equal keys counts, as in a small one.
TEST_F(IniFileTest, ManyKeysInOneSectionAreFoundQuickly) {
    constexpr int kKeys = 50000;
    QStringList lines{"[FORM_CONVERT]"};
    for (int i = 0; i < kKeys; ++i)
        lines << QStringLiteral("GridWidth%1=%1").arg(i);
    // The twin differs from GridWidth5 only in case. Lookups must go on finding the first, with
    // value 5, though the twin stays in the text.
    lines << "gridwidth5=twin"
          << "";
    TMemIniFile ini;
    ini.SetStrings(lines);
    QElapsedTimer timer;
    timer.start();
    // Mismatches are counted and checked once. Walking the keys from the start each time would
    // take about 50000 * 50000 / 2 = 1.25 billion comparisons, too many for the time allowed
    // below.
    int wrong = 0;
    for (int i = 0; i < kKeys; ++i)
        wrong += ini.ReadInteger("form_convert", QStringLiteral("GRIDWIDTH%1").arg(i), -1) != i;
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(timer.elapsed(), 5000 * kTimeFactor);

    // Changes after the lookups: a new key (before the blank line), a changed one, a deleted one,
    // and one value rewritten often enough that the text left behind is dropped.
    ini.WriteString("FORM_CONVERT", "New", "n");
    ini.WriteString("FORM_CONVERT", "gridwidth7", "x");
    ini.DeleteKey("FORM_CONVERT", "GridWidth8");
    for (int i = 0; i < 2000; ++i)
        ini.WriteString("FORM_CONVERT", "GridWidth9", QString(100, QChar(u'a' + i % 26)));
    EXPECT_EQ(ini.ReadString("FORM_CONVERT", "new"), "n");
    EXPECT_EQ(ini.ReadString("FORM_CONVERT", "GridWidth7"), "x");
    EXPECT_EQ(ini.ReadString("FORM_CONVERT", "GridWidth8", "gone"), "gone");
    // The last round has i = 1999, and 1999 % 26 is 23, so the value is a hundred times the letter
    // "x".
    EXPECT_EQ(ini.ReadString("FORM_CONVERT", "GridWidth9"), QString(100, QChar(u'a' + 1999 % 26)));
    EXPECT_EQ(ini.ReadString("FORM_CONVERT", "GridWidth5"), "5");
    EXPECT_EQ(ini.ReadString("FORM_CONVERT", "GridWidth49999"), "49999");
    const QStringList back = ini.GetStrings();
    // The new key comes after the last key but before the closing blank line.
    EXPECT_EQ(back.mid(back.size() - 3), QStringList({"gridwidth5=twin", "New=n", ""}));
    // Index 0 is the section line, so GridWidth7 is at 8, and the deleted key came after it. The
    // key keeps its first spelling although it was written in lower case.
    EXPECT_EQ(back[8], "GridWidth7=x");
}

} // namespace
