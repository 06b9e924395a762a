/*
 * Builds small archives in a temporary folder, unpacks them through TArchiver or directly through
 * TArchiveFile, and compares what lies on disk afterwards. The first tests need no files: they
 * check how a name selects the archive kind and how command text is quoted. TArchiver::Melt picks
 * the archiver from the extension and reports an unknown one in FMessage, while an archiver's own
 * failure text is read with GetOutput. The extraction limits are shared by the whole class, so a
 * test that changes them has to restore them.
 */
#include "CommonArchiversLibrary.h"
#include "ArchiveTestWriter.h"
#include "Exceptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using archivetest::Member;

// A missing file reads as empty, just like an empty one, so a comparison proves that the file
// exists only when the expected text is not empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper; the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// QDirIterator promises no order, hence the sort. Hidden and system entries are included so that
// stray output, broken links among it, is not overlooked.
QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

TEST(ArchiveTypeTest, KindFollowsTheLastExtension) {
    // Case is ignored and only the last extension of the file name counts: a.tar.bz2 is judged by
    // bz2 and gives NONE, and the zip in dir.zip/mbox belongs to the folder, so it does not count.
    const struct {
        const char* name;
        TArchieveType type;
    } cases[] = {
        {"box.lzh", TArchieveType::LZH},       {"BOX.LHA", TArchieveType::LZH},
        {"a.Lzs", TArchieveType::LZH},         {"a.zip", TArchieveType::ZIP},
        {"a.JAR", TArchieveType::ZIP},         {"a.cab", TArchieveType::CAB},
        {"a.tar", TArchieveType::TAR},         {"a.tgz", TArchieveType::TAR},
        {"a.taz", TArchieveType::TAR},         {"a.tar.gz", TArchieveType::TAR},
        {"a.tar.bz2", TArchieveType::NONE},    {"a.7z", TArchieveType::NONE},
        {"mbox", TArchieveType::NONE},         {"dir.zip/mbox", TArchieveType::NONE},
        {"/x/y.d/inbox", TArchieveType::NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TArchiver::GetArchiveType(QString::fromUtf8(c.name)), c.type) << c.name;
    // System calls end a path at the NUL, so this name would open "a" although its extension says
    // zip. It has to throw instead of giving a kind.
    EXPECT_THROW(TArchiver::GetArchiveType(QString("a") + QChar(0) + ".zip"), EArgumentException);
}

TEST(ArchiveTypeTest, KindsKeepTheirArchiverNames) {
    EXPECT_EQ(TArchiver::GetArchiveFile("x.jar")->GetDllName(), "UNZIP32.DLL");
    EXPECT_EQ(TArchiver::GetArchiveFile("x.lzh")->GetDllName(), "UNLHA32.DLL");
    EXPECT_EQ(TArchiver::GetArchiveFile("x.cab")->GetDllName(), "CAB32.DLL");
    // A bare .gz goes to the tar archiver as well, which therefore also has to cope with a gzip
    // stream that holds no tar.
    EXPECT_EQ(TArchiver::GetArchiveFile("x.gz")->GetDllName(), "TAR32.DLL");
    EXPECT_EQ(TArchiver::GetArchiveFile("x.txt"), nullptr);
    for (auto t : {TArchieveType::NONE, TArchieveType::LZH, TArchieveType::ZIP, TArchieveType::CAB,
                   TArchieveType::TAR})
        EXPECT_EQ(TArchiver::HasArchiveDll(t), "");
}

TEST(ArchiveTypeTest, CommandStrings) {
    EXPECT_EQ(TArchiveFile::ToCommandStringFromFile("-a.zip"), ".\\-a.zip");
    EXPECT_EQ(TArchiveFile::ToCommandStringFromFile("@list"), ".\\@list");
    EXPECT_EQ(TArchiveFile::ToCommandStringFromFile("/my dir/"), "\"/my dir/\"");
    EXPECT_EQ(TArchiveFile::ToCommandStringFromFile("\"/my dir/\""), "\"/my dir/\"");
    // The blank forces quotes around the path, and the quote inside it is doubled: /a b"c becomes
    // "/a b""c".
    EXPECT_EQ(TArchiveFile::ToCommandStringFromFile("/a b\"c"), "\"/a b\"\"c\"");
    EXPECT_EQ(TArchiveFile::ToCommandStringFromFile("/plain"), "/plain");
    TUnZip zip;
    EXPECT_EQ(zip.GetMeltCommand("a.zip", "d/"), "-x -s -V -i -C a.zip d/");
    EXPECT_EQ(TUnLha().GetMeltCommand("a.lzh", "d/"), "x a.lzh d/ *");
}

class ArchiveExtractTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString path(const QString& name) const { return tmp.filePath(name); }
};

TEST_F(ArchiveExtractTest, UnknownExtensionIsReported) {
    TArchiver archiver;
    // No a.rar is ever written: the extension alone settles the result.
    EXPECT_FALSE(archiver.Melt(path("a.rar"), path("out")));
    EXPECT_EQ(archiver.FMessage, "拡張子から圧縮形式を判別できませんでした。");
}

TEST_F(ArchiveExtractTest, ExtractsEveryKind) {
    const std::vector<Member> members = {{"inbox.mbox", "From a\nSubject: 1\n\nx\n"},
                                         {"sub/deep/other.mbox", "From b\n\ny\n"}};
    ASSERT_TRUE(archivetest::writeArchive(path("a.zip"), "zip", members));
    ASSERT_TRUE(archivetest::writeArchive(path("a.tar.gz"), "tar.gz", members));
    ASSERT_TRUE(archivetest::writeArchive(path("a.tar"), "tar", members));
    writeFile(path("a.lzh"), archivetest::lhaArchive(members));
    for (const char* name : {"a.zip", "a.tar.gz", "a.tar", "a.lzh"}) {
        SCOPED_TRACE(name);
        const QString out = path(QString("out-") + name);
        TArchiver archiver;
        ASSERT_TRUE(archiver.Melt(path(name), out)) << archiver.FMessage.toStdString();
        // The members name no folders of their own, so extraction has to create sub and sub/deep
        // by itself.
        EXPECT_EQ(filesUnder(out), QStringList({"inbox.mbox", "sub/deep/other.mbox"}));
        EXPECT_EQ(readAll(out + "/sub/deep/other.mbox"), "From b\n\ny\n");
        EXPECT_TRUE(TArchiver::GetArchiveFile(path(name))->CheckArchive(path(name)));
    }
}

TEST_F(ArchiveExtractTest, PlainGzipGivesItsOneFile) {
    // A gzip stream of one file, no tar inside.
    archive* a = archive_write_new();
    archive_write_set_format_raw(a);
    archive_write_add_filter_gzip(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path("inbox.mbox.gz")).constData()),
              ARCHIVE_OK);
    archive_entry* e = archive_entry_new();
    archive_entry_set_filetype(e, AE_IFREG);
    // The raw format stores no member name, so this one is lost and the output is named after the
    // archive: inbox.mbox.gz gives inbox.mbox.
    archive_entry_set_pathname(e, "whatever");
    archive_entry_set_size(e, 9);
    archive_write_header(a, e);
    archive_write_data(a, "From z\n\nq", 9);
    archive_entry_free(e);
    // Closing writes out the end of the gzip stream, so it must come before Melt opens the file.
    archive_write_close(a);
    archive_write_free(a);

    TArchiver archiver;
    ASSERT_TRUE(archiver.Melt(path("inbox.mbox.gz"), path("out")));
    EXPECT_EQ(filesUnder(path("out")), QStringList({"inbox.mbox"}));
    EXPECT_EQ(readAll(path("out/inbox.mbox")), "From z\n\nq");
}

TEST_F(ArchiveExtractTest, NothingLandsOutsideTheFolder) {
    // The target is one level below work, so ../victim.txt from there names exactly the victim
    // file.
    QDir().mkpath(path("work/out"));
    const QString victim = path("work/victim.txt");
    writeFile(victim, "keep");
    const QString absTarget = path("abs.txt");
    // Each case takes another way out of the folder. a/../../victim.txt goes down one level and up
    // two, which ends at work/victim.txt. In the symlink case the first member plants a link to
    // work and the second tries to write through it.
    const struct {
        const char* label;
        std::vector<Member> members;
    } cases[] = {
        {"dotdot", {{"ok.mbox", "From a\n\nx\n"}, {"../victim.txt", "evil"}}},
        {"dotdot-nested", {{"a/../../victim.txt", "evil"}}},
        {"backslash", {{"..\\victim.txt", "evil"}}},
        {"absolute", {{absTarget.toStdString(), "evil"}}},
        {"symlink-then-write",
         {{"link", "", Member::Symlink, path("work").toStdString()}, {"link/victim.txt", "evil"}}},
        {"hardlink", {{"hl", "", Member::Hardlink, victim.toStdString()}}},
    };
    for (const char* format : {"zip", "tar.gz"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(format) + " " + c.label);
            // Each case starts with an empty folder, so files from an earlier one cannot affect
            // the checks.
            QDir(path("work/out")).removeRecursively();
            QDir().mkpath(path("work/out"));
            const QString file = path(QString("evil.") + (std::string(format) == "zip" ? "zip" : "tgz"));
            QFile::remove(file);
            ASSERT_TRUE(archivetest::writeArchive(file, format, c.members));
            TArchiver archiver;
            // The result is ignored because a case may either fail or skip the bad member; what
            // counts is the state of the disk.
            archiver.Melt(file, path("work/out"));
            EXPECT_EQ(readAll(victim), "keep");
            EXPECT_FALSE(QFile::exists(absTarget));
            QStringList outside;
            for (const QString& f : filesUnder(path("work")))
                if (!f.startsWith("out/"))
                    outside << f;
            // The victim is the only file allowed beside out, which also catches files written
            // under an unexpected name.
            EXPECT_EQ(outside, QStringList({"victim.txt"}));
            // Whatever was extracted is a regular file inside the folder.
            QDirIterator it(path("work/out"),
                            QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.next());
                EXPECT_FALSE(info.isSymLink()) << info.filePath().toStdString();
            }
        }
    }
}

TEST_F(ArchiveExtractTest, DotDotMemberFailsTheExtraction) {
    ASSERT_TRUE(archivetest::writeArchive(path("e.zip"), "zip", {{"../x", "evil"}}));
    auto file = TArchiver::GetArchiveFile(path("e.zip"));
    EXPECT_FALSE(file->Melt(nullptr, path("e.zip"), path("new/out")));
    // Seen from new/out, the member ../x would land here.
    EXPECT_FALSE(QFile::exists(path("new/x")));
    EXPECT_FALSE(QDir(path("new/out")).exists()); // made here, empty, so removed again
    EXPECT_TRUE(file->GetOutput().contains("../x"));
}

TEST_F(ArchiveExtractTest, LimitsStopAHugeArchive) {
    // The limits are static, so later tests would inherit the small values below if they were not
    // put back.
    const TArchiveLimits saved = TArchiveFile::Limits();
    std::vector<Member> many;
    // Twenty members of 100 bytes make 2000 bytes unpacked; the limits below are chosen around
    // these two numbers.
    for (int i = 0; i < 20; ++i)
        many.push_back({"m" + std::to_string(i), QByteArray(100, 'x')});
    ASSERT_TRUE(archivetest::writeArchive(path("m.zip"), "zip", many));

    // Ten members are allowed and twenty are present, so the count alone stops this one; the size
    // limit is far away.
    TArchiveFile::SetLimits({10, 1 << 20});
    TArchiver byCount;
    EXPECT_FALSE(byCount.Melt(path("m.zip"), path("o1")));
    // Now the count fits, and 2000 bytes exceed the 1000 allowed.
    TArchiveFile::SetLimits({1000, 1000});
    TArchiver bySize;
    EXPECT_FALSE(bySize.Melt(path("m.zip"), path("o2")));
    // The size limit is inclusive: exactly 2000 bytes still pass.
    TArchiveFile::SetLimits({1000, 2000});
    TArchiver fits;
    EXPECT_TRUE(fits.Melt(path("m.zip"), path("o3")));
    // Only EXPECT checks stand between the first change and this line, so a failed check still
    // reaches it.
    TArchiveFile::SetLimits(saved);
}

TEST_F(ArchiveExtractTest, BrokenOrMissingArchive) {
    writeFile(path("bad.zip"), "this is not a zip file at all");
    auto file = TArchiver::GetArchiveFile(path("bad.zip"));
    EXPECT_FALSE(file->CheckArchive(path("bad.zip")));
    EXPECT_FALSE(file->CheckArchive(path("missing.zip")));
    TArchiver archiver;
    EXPECT_FALSE(archiver.Melt(path("bad.zip"), path("o")));
    EXPECT_EQ(archiver.FMessage, ""); // the archiver's own failure leaves the message alone
    EXPECT_FALSE(file->Melt(nullptr, path("bad.zip"), path("o")));
    EXPECT_FALSE(file->GetOutput().isEmpty());
    // The kept output is bounded in UTF-8 bytes, not in characters, which matters for Japanese
    // text at three bytes each.
    EXPECT_LE(file->GetOutput().toUtf8().size(), 1024);
    EXPECT_GT(file->GetVersion(), 0);
}

} // namespace
