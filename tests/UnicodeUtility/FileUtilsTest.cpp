#include "FileUtils.h"
#include "AppInfo.h"
#include "BigFileReader.h"
#include "Exceptions.h"
#include "Paths.h"
#include "TempFile.h"
#include "UserInteraction.h"
#include "UtilityFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The marker text keeps a missing file apart from an empty one in comparisons.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Gives the permission bits alone, or -1 when the entry is missing. lstat reports on a link
// itself, not on its target.
int Mode(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

TEST(TempFileTest, ExtensionWithOrWithoutPeriodAndDeletedOnRelease) {
    for (const char* ext : {"txt", ".txt"}) {
        QString name;
        {
            const ITempFilePtr f = Utility::Common::CreateTempFile(ext);
            name = f->GetFileName();
            EXPECT_TRUE(name.endsWith(".txt")) << name.toStdString();
            // An extension passed with its period must not get a second one.
            EXPECT_FALSE(name.endsWith("..txt"));
            EXPECT_EQ(QFileInfo(name).absolutePath(), Platform::PrivateTempDir());
            EXPECT_EQ(QFileInfo(name).size(), 0);
            EXPECT_EQ(Mode(name), 0600);
            const ITempFilePtr second = f; // only the last reference deletes
        }
        EXPECT_FALSE(QFile::exists(name));
    }
    const ITempFilePtr plain = TUtilityFiles::CreateTempFile();
    EXPECT_TRUE(QFileInfo(plain->GetFileName()).fileName().startsWith("tmp"));
    EXPECT_TRUE(plain->GetFileName().endsWith(".tmp"));
    // The unnamed second file lives until the end of this statement, so the two names are compared
    // while both files exist.
    EXPECT_NE(plain->GetFileName(), TUtilityFiles::CreateTempFile()->GetFileName());
}

TEST(TempFileTest, CopyGuardReplacesDestination) {
    QTemporaryDir dir;
    Write(dir.filePath("src"), "new");
    Write(dir.filePath("dst"), "old");
    {
        // The guard takes over the destination: the old content is replaced by the copy, and the
        // release deletes the file even though it existed before.
        const auto f = Utility::Common::CreateTempFile(dir.filePath("src"), dir.filePath("dst"));
        EXPECT_EQ(ReadAll(f->GetFileName()), "new");
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("dst")));
    EXPECT_THROW(Utility::Common::CreateTempFile(dir.filePath("missing"), dir.filePath("x")), EInOutError);
}

TEST(TempFileTest, TempNamesAndFolders) {
    QTemporaryDir dir;
    const QString name = TFileUtils::CreateTempFileName(dir.path(), "abcdef");
    // Three letters of the prefix, six random ones: the random part may itself begin with "d".
    EXPECT_TRUE(QRegularExpression("^abc[A-Za-z0-9]{6}\\.tmp$").match(QFileInfo(name).fileName()).hasMatch())
        << QFileInfo(name).fileName().toStdString();
    EXPECT_EQ(QFileInfo(name).absolutePath(), dir.path());
    // The call creates the file as well as the name, which keeps the name taken. The result is a
    // plain string, so nothing deletes the file on release.
    EXPECT_TRUE(QFileInfo(name).isFile());

    try {
        TFileUtils::CreateTempFileName(dir.filePath("missing"), "x");
        // FAIL leaves the test by returning, not by throwing, so the handler below cannot swallow
        // it.
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().startsWith("一時ファイルの作成に失敗しました。"));
        EXPECT_TRUE(e.Message().endsWith("\r\n" + dir.filePath("missing")));
    }

    QString path;
    {
        const ITempDirectoryPtr t = TUtilityFiles::CreateTempDirectory(dir.path(), false);
        path = t->GetPath();
        EXPECT_TRUE(path.endsWith('/'));
        EXPECT_EQ(Mode(path), 0700);
        QDir().mkpath(path + "sub");
        Write(path + "sub/file", "x");
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(FileOpsTest, RemoveFileOnlyTouchesExistingEntriesAndNeverFollowsLinks) {
    QTemporaryDir dir, outside;
    // A path with nothing behind it counts as success, since there is nothing left to remove; the
    // same holds for an empty list.
    EXPECT_TRUE(TFileUtils::RemoveFile(dir.filePath("nothing"), false));
    EXPECT_TRUE(TFileUtils::RemoveFile(QStringList{}, false));

    QDir().mkpath(dir.filePath("folder/deep"));
    Write(dir.filePath("folder/deep/a"), "a");
    Write(outside.filePath("keep"), "k");
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("link")));
    // One call covers a folder with a trailing slash, a link to a folder and a missing path. For
    // the link only the link goes, so the file in the outside folder must survive.
    EXPECT_TRUE(
        TFileUtils::RemoveFile(QStringList{dir.filePath("folder/"), dir.filePath("link"), "/nope"}, false));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("folder")));
    // exists would follow the link and answer for its target; isSymLink asks about the entry
    // itself.
    EXPECT_FALSE(QFileInfo(dir.filePath("link")).isSymLink());
    EXPECT_EQ(ReadAll(outside.filePath("keep")), "k");
}

TEST(FileOpsTest, RemoveFileIntoTrash) {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // The desktop trash lives below this folder, so the redirection keeps the user's real trash
    // out of the count and, above all, out of EmptyRecycleBin.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    Write(home.filePath("gone.txt"), "g");
    EXPECT_TRUE(TFileUtils::RemoveFile(home.filePath("gone.txt"), true));
    EXPECT_FALSE(QFile::exists(home.filePath("gone.txt")));
    EXPECT_EQ(TFileUtils::GetRecycleBinItemsCount(), 1);
    TFileUtils::EmptyRecycleBin();
    EXPECT_EQ(TFileUtils::GetRecycleBinItemsCount(), 0);
    qputenv("XDG_DATA_HOME", saved);
}

TEST(FileOpsTest, MoveNeverReplacesAndCopyAsksWhenTold) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("to"));
    Write(dir.filePath("a"), "new a");
    Write(dir.filePath("b"), "new b");
    Write(dir.filePath("to/a"), "old a");
    // One failing entry makes the result false but does not stop the others: a collides and stays
    // in both places, while b after it is still moved.
    EXPECT_FALSE(TFileUtils::Move(QStringList{dir.filePath("a"), dir.filePath("b"), dir.filePath("c")},
                                  dir.filePath("to")));
    EXPECT_EQ(ReadAll(dir.filePath("to/a")), "old a");
    EXPECT_EQ(ReadAll(dir.filePath("a")), "new a");
    EXPECT_EQ(ReadAll(dir.filePath("to/b")), "new b");
    EXPECT_FALSE(QFile::exists(dir.filePath("b")));
    // A missing source alone is no failure, so the false above came from the collision of a.
    EXPECT_TRUE(TFileUtils::Move(dir.filePath("c"), dir.filePath("to"))); // nothing to move
    EXPECT_FALSE(TFileUtils::Move(dir.path(), dir.filePath("to")));       // not into itself

    TRecordingUserInteraction ui;
    // Questions reach ui until the scope ends with the test. An answer must be queued before the
    // copy that asks.
    TScopedUserInteraction scope(&ui);
    ui.QueueAnswer(IUserInteraction::Answer::No);
    // A No keeps the old file and still counts as success.
    EXPECT_TRUE(TFileUtils::Copy(dir.filePath("a"), dir.filePath("to"), true));
    EXPECT_EQ(ReadAll(dir.filePath("to/a")), "old a");
    EXPECT_EQ(ui.Records().size(), 1);
    // Without the third argument the file is replaced without a question, so the record count
    // stays at 1.
    EXPECT_TRUE(TFileUtils::Copy(dir.filePath("a"), dir.filePath("to")));
    EXPECT_EQ(ReadAll(dir.filePath("to/a")), "new a");
    EXPECT_EQ(ui.Records().size(), 1);
    // The folder copy does not exist yet; it is created, and to is placed inside it under its own
    // name.
    EXPECT_TRUE(TFileUtils::Copy(dir.filePath("to"), dir.filePath("copy")));
    EXPECT_EQ(ReadAll(dir.filePath("copy/to/b")), "new b");
}

TEST(LoadArrayFromFileTest, LinesEndAtLfAndCrIsDropped) {
    // Only LF ends a line and CR vanishes wherever it stands, so "a\r\rb\r\nc\rd" gives ab and cd.
    // What follows the last LF is always a line, even when empty: "a\n" gives two lines and an
    // empty file gives one.
    const struct {
        QByteArray bytes;
        QList<QByteArray> lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"", {""}},
        {"x\ry\n\n\rz\r", {"xy", "", "z"}},
        {"a\nb\r\n", {"a", "b", ""}},
        {"\r\r\n\r", {"", ""}},
        {"a\r\rb\r\nc\rd", {"ab", "cd"}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        Write(dir.filePath("f"), c.bytes);
        EXPECT_EQ(TUtilityFiles::LoadArrayFromFile(dir.filePath("f"), 10), c.lines) << c.bytes.toStdString();
    }
    // Lines that straddle buffer fills.
    QByteArray big;
    // The numbers and their CR LF pairs make 16890 bytes, so some lines cross a border between
    // reads.
    for (int i = 0; i < 3000; ++i)
        big += QByteArray::number(i) + "\r\n";
    Write(dir.filePath("big"), big);
    const auto lines = TUtilityFiles::LoadArrayFromFile(dir.filePath("big"), 1);
    // There are 3000 numbered lines plus the empty one after the last LF.
    ASSERT_EQ(lines.size(), 3001);
    EXPECT_EQ(lines[2999], "2999");
    EXPECT_EQ(lines[1234], "1234");
    EXPECT_THROW(TUtilityFiles::LoadArrayFromFile(dir.filePath("missing"), 10), EInOutError);
}

// A mail file of many short lines must not cost an allocation per line: the lines are slices of one
// buffer, each ending in a NUL.
TEST(LoadArrayFromFileTest, LinesShareOneBuffer) {
    QTemporaryDir dir;
    Write(dir.filePath("f"), "ab\r\n\r\ncd\n\nef");
    const auto lines = TUtilityFiles::LoadArrayFromFile(dir.filePath("f"), 1);
    ASSERT_EQ(lines, (QList<QByteArray>{"ab", "", "cd", "", "ef"}));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // In file order within the one buffer of the file's 12 bytes.
        if (i > 0) {
            // Strictly greater, because at least the NUL of the previous line lies between two
            // slices, even when that line is empty.
            EXPECT_GT(lines[i].constData(), lines[i - 1].constData() + lines[i - 1].size()) << i;
        }
        EXPECT_LE(lines[i].constData() + lines[i].size(), lines[0].constData() + 12) << i;
        // This byte lies just past the slice, so it is read through the raw pointer; indexing the
        // array itself there would be out of range.
        EXPECT_EQ(lines[i].constData()[lines[i].size()], '\0') << i;
    }
}

TEST(BigFileReaderTest, BytesAndRanges) {
    QByteArray data(3000, '\0');
    // The pattern repeats every 251 bytes, which fits no power-of-two block, so a skipped or
    // repeated block would show.
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    // The device is handed over at position 100, yet the reader has to deliver the data from byte
    // 0.
    buffer->seek(100);
    TBigFileReader reader(std::move(buffer), 1);
    QByteArray got;
    char b = 0;
    while (reader.Read(b))
        got += b;
    EXPECT_EQ(got, data);
    EXPECT_FALSE(reader.Read(b));

    QByteArray range;
    // The arguments are offset and count: 2990 plus 10 ends exactly at 3000 and is allowed. 2995
    // plus 10 would pass the end and throws instead of giving a shorter range.
    reader.Read(2990, 10, range);
    EXPECT_EQ(range, data.mid(2990));
    EXPECT_THROW(reader.Read(2995, 10, range), EInOutError);
    EXPECT_THROW(reader.Read(-1, 1, range), EInOutError);
    // A count of zero is valid and leaves the range empty, whatever it held before.
    reader.Read(10, 0, range);
    EXPECT_TRUE(range.isEmpty());
    EXPECT_THROW(TBigFileReader("/nonexistent/file", 10), EInOutError);
}

TEST(FileUtilsTest, UsingFileNameReplacesForbiddenCharacters) {
    // Control characters become blanks and the forbidden signs become full-width look-alikes, the
    // backslash a yen sign. Each character is replaced by one other, so the length stays the same.
    EXPECT_EQ(TFileUtils::GetUsingFileName("a\tb\rc\nd\\e\"f/g:h*i?j<k>l|m\x01n"),
              QStringLiteral("a b c d￥e”f／g：h＊i？j＜k＞l｜m n"));
    EXPECT_EQ(TFileUtils::GetUsingFileName(QStringLiteral("請求書 2024.eml")),
              QStringLiteral("請求書 2024.eml"));
}

TEST(FileUtilsTest, SmallHelpers) {
    QTemporaryDir dir;
    Write(dir.filePath("Beta.EML"), "12345");
    Write(dir.filePath("alpha.eml"), "123");
    // A wildcard gives the size of a single file, not a sum: here the 3 bytes of alpha.eml.
    EXPECT_EQ(TFileUtils::GetFileSize(dir.filePath("*.eml")), 3);
    EXPECT_EQ(TFileUtils::GetFileSize(dir.filePath("Beta.EML")), 5);
    EXPECT_EQ(TFileUtils::GetFileSize(dir.filePath("*.txt")), 0);

    EXPECT_TRUE(TFileUtils::CreateDummyFile(dir.filePath("Beta.EML")));
    // Creating a dummy over an existing file empties it; its 5 bytes are gone.
    EXPECT_EQ(QFileInfo(dir.filePath("Beta.EML")).size(), 0);
    const TDateTime when(TDateTime::EncodeDate(2024, 5, 1) + TDateTime::EncodeTime(10, 0, 0, 0));
    EXPECT_TRUE(TFileUtils::SetFileTimeStamp(dir.filePath("alpha.eml"), when));
    EXPECT_EQ(QFileInfo(dir.filePath("alpha.eml")).lastModified(), when.ToQDateTime());
    EXPECT_FALSE(TFileUtils::SetFileTimeStamp(dir.filePath("missing"), when));

    QStringList list{dir.filePath("alpha.eml"), dir.filePath("missing"), dir.path() + "/"};
    // The missing file is dropped and the trailing slash cut. Each path ends in a NUL, and one
    // more NUL closes the list.
    EXPECT_EQ(TFileUtils::GetDoubleTerminatedPath(list),
              dir.filePath("alpha.eml") + QChar(0) + dir.path() + QChar(0) + QChar(0));
    // With no path left the result is empty, not a lone pair of NULs.
    EXPECT_TRUE(TFileUtils::GetDoubleTerminatedPath({dir.filePath("missing")}).isEmpty());

    qputenv("KELTRA_TEST_VAR", "/x/y");
    // An unknown variable stays in the text with its percent signs.
    EXPECT_EQ(TFileUtils::ExpandEnv("%KELTRA_TEST_VAR%/z/%NO_SUCH_VAR_HERE%"), "/x/y/z/%NO_SUCH_VAR_HERE%");
    EXPECT_EQ(TFileUtils::GetSpecialFolderLocation(CSIDL_PERSONAL), Platform::DocumentsDir());
    EXPECT_EQ(TFileUtils::GetSpecialFolderLocation(CSIDL_APPDATA), Platform::AppDataDir());
    EXPECT_TRUE(TFileUtils::GetSpecialFolderLocation(0x7777).isEmpty());

    // Only the last extension is cut, and the period in the folder b.c plays no part.
    EXPECT_EQ(TUtilityFiles::ExtractFileBaseName("/a/b.c/mail.backup.eml"), "mail.backup");
    EXPECT_EQ(TUtilityFiles::ExtractFileBaseName("noext"), "noext");

    EXPECT_EQ(TAppInfo::GetVersionInfo(TAppInfo::vrProductName), "Keltra");
    EXPECT_TRUE(TAppInfo::GetVersionInfo(TAppInfo::vrSpecialBuild).isEmpty());
}

} // namespace
