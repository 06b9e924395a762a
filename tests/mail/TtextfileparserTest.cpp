/*
 * Checks that a folder is read as one mail per regular file, with a header built from the file's
 * name and modification time and the file's text as the body. Most tests write files, construct a
 * parser on the folder and then build mails by index. The last test skips the folder and feeds the
 * header and body split a literal text. A file that vanishes after it was counted makes the
 * building of its mail fail.
 */
#include "Ttextfileparser.h"
#include "Exceptions.h"
#include "MailUtils.h"
#include "Ttextfilemail.h"

#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <sys/stat.h>

namespace {

class TextFileSourceTest : public TempFolderTest {};

TEST_F(TextFileSourceTest, EveryRegularFileOfTheFolderIsOneMail) {
    write("b.txt", "second\n");
    write("a.txt", "first\n");
    write(".hidden", "hidden\n");
    QDir().mkpath(path("sub"));
    write("sub/c.txt", "not read\n");
    // Opening a pipe without a writer for reading would block, so it must be left out of the list
    // by its file type.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    TTextFileParser source(dir.path());
    ASSERT_EQ(source.GetCount(), 3);
    QStringList subjects;
    for (int i = 0; i < source.GetCount(); ++i) {
        auto mail = source.CreateMail(i, path("attachments"));
        subjects << mail->GetHeaderMap().at("SUBJECT:").join('|');
        EXPECT_EQ(mail->GetFilePath(), path(subjects.last()));
        EXPECT_TRUE(mail->GetAttachedFileNames().isEmpty());
        EXPECT_TRUE(mail->GetBoundary().isEmpty());
    }
    // The order goes by name, not by time of writing: b.txt was written first but comes last.
    EXPECT_EQ(subjects, (QStringList{".hidden", "a.txt", "b.txt"}));
    // Naming an attachment folder doesn't create it when the mails have no attachments.
    EXPECT_FALSE(QDir(path("attachments")).exists());

    EXPECT_EQ(TTextFileParser(path("missing")).GetCount(), 0);
    EXPECT_EQ(TTextFileParser(dir.path() + "/").GetSourcePath(), dir.path() + "/");
    EXPECT_EQ(TTextFileParser(dir.path()).GetSourcePath(), dir.path());
}

TEST_F(TextFileSourceTest, HeaderHoldsNameAndTimeBodyHoldsTheText) {
    const struct {
        const char* label;
        QByteArray bytes;
        QStringList body;
    } cases[] = {
        {"empty file", "", {}},
        {"header-like first line stays in the body",
         "From: someone\r\nSubject: x\r\n\r\ntext",
         {"From: someone", "Subject: x", "", "text"}},
        {"UTF-8 with byte-order mark",
         "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n2\n",
         {"日本語", "2"}},
        {"Shift_JIS",
         "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67\n",
         {"日本語のテキスト"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // This removes the folder itself too, so it is made again; each case then sees exactly one
        // file.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        const QString file = write("memo.txt", c.bytes);
        const QDateTime time(QDate(2004, 4, 3), QTime(9, 5, 3));
        QFile f(file);
        // ReadWrite keeps the content, where WriteOnly alone would truncate it. The time is set
        // after the write because writing moves it to the present.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
        f.close();

        TTextFileParser source(dir.path());
        ASSERT_EQ(source.GetCount(), 1);
        const QString date = TMailUtils::DateToStrRFC2822(TDateTime::FromQDateTime(time));
        EXPECT_EQ(TTextFileParser::GetFileDateText(file), date);
        // The empty line after Date closes the header, which is why a text that starts with
        // "From:" stays in the body.
        EXPECT_TRUE(source.BuildMailText(0).startsWith("Subject:memo.txt\r\nDate:" + date + "\r\n\r\n"));
        auto mail = source.CreateMail(0, QString());
        const THeaderMap expected{{"SUBJECT:", {"memo.txt"}}, {"DATE:", {date}}};
        EXPECT_EQ(mail->GetHeaderMap(), expected);
        // A final line break adds no empty line: the text ending in "2" and LF gives two lines,
        // not three.
        EXPECT_EQ(mail->GetBody(), c.body);
        EXPECT_EQ(mail->GetBodyWithInlineText(), c.body);
    }
}

TEST_F(TextFileSourceTest, Failures) {
    write("gone.txt", "x");
    TTextFileParser source(dir.path());
    ASSERT_EQ(source.GetCount(), 1);
    try {
        source.GetMail(0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TTextFileParser::GetMail is not used.");
    }
    // With one file, 0 is the only valid index.
    EXPECT_THROW(source.BuildMailText(1), std::out_of_range);
    EXPECT_THROW(source.BuildMailText(-1), std::out_of_range);
    QFile::remove(path("gone.txt"));
    EXPECT_THROW(source.CreateMail(0, QString()), EInOutError);
}

TEST(TextFileMailTest, HeaderLinesUpToTheFirstEmptyLine) {
    // CRLF, LF and a lone CR each end a line here, so the two CRs after "1:2" end that line and
    // form the empty one. Names are upper-cased and keep their colon, the second subject replaces
    // the first, and a line without a colon goes under the empty name. The value of X keeps its
    // leading blank and its second colon.
    TTextFileMail mail("Subject:a\r\nsubject:b\nno colon\nX: 1:2\r\rbody\n\nend\n");
    const THeaderMap expected{{"SUBJECT:", {"b"}}, {"", {"no colon"}}, {"X:", {" 1:2"}}};
    EXPECT_EQ(mail.GetHeaderMap(), expected);
    EXPECT_EQ(mail.GetBody(), (QStringList{"body", "", "end"}));
    EXPECT_EQ(mail.GetFilePath(), QString());
    mail.SetFilePath("/x/y.txt");
    EXPECT_EQ(mail.GetFilePath(), "/x/y.txt");
}

} // namespace
