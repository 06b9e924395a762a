/*
 * Checks how a folder of mail files becomes a numbered list of mails, and how such a file is cut
 * into lines, headers and body. Most tests write files into a temporary folder, build a TEMLParser
 * on it and then ask for mails by index, which follows the sorted file names. The last test passes
 * lines straight to TEMLMail, without any file.
 */
#include "TEMLParser.h"
#include "Exceptions.h"
#include "TEMLMail.h"

#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

class EmlSourceTest : public TempFolderTest {};

TEST_F(EmlSourceTest, OnlyMailFilesOfTheFolderItself) {
    write("b.EML", "Subject: upper\r\n\r\nB\r\n");
    write("a.eml", "Subject: lower\n\nA\n");
    write("note.txt", "Subject: text\n\nnot a mail\n");
    QDir().mkpath(path("folder.eml"));
    write("folder.eml/c.eml", "Subject: nested\n\nC\n");
    // A pipe has a mail file's name but is no regular file. Opening it for reading would block, as
    // nothing writes to it, so it has to be left out of the list.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.eml")).constData(), 0600), 0);

    // The path is returned just as it was given, with or without the slash at its end, yet the
    // file paths come out the same.
    for (const QString& folder : {dir.path(), dir.path() + "/"}) {
        TEMLParser source(folder, TParseOption{});
        EXPECT_EQ(source.GetSourcePath(), folder);
        ASSERT_EQ(source.GetCount(), 2);
        auto first = source.CreateMail(0, QString());
        auto second = source.CreateMail(1, QString());
        EXPECT_EQ(first->GetFilePath(), path("a.eml"));
        EXPECT_EQ(second->GetFilePath(), path("b.EML"));
        // Header names are stored in upper case with their colon, and values without the blank
        // after it.
        EXPECT_EQ(first->GetHeaderMap().at("SUBJECT:"), QStringList{"lower"});
        EXPECT_EQ(second->GetBody(), QStringList{"B"}) << "the file's last line break is no body line";
    }
    EXPECT_EQ(TEMLParser(path("missing"), TParseOption{}).GetCount(), 0);
}

TEST_F(EmlSourceTest, MailsComeInNameOrderLettersOfEitherCaseAlike) {
    QStringList names = {"b.EML", "a.eml",  "A.eml", "_x.eml", "Z.eml",  "日本.eml", "ä.eml",
                         "Ä.eml", "10.eml", "9.eml", "ab.eml", "AB.Eml", "link.eml"};
    for (const QString& name : names)
        if (name != "link.eml")
            write(name, "Subject: " + name.toUtf8() + "\n\nx\n");
    // A link to a mail file is a mail; a link to a folder is not.
    ASSERT_TRUE(QFile::link(path("a.eml"), path("link.eml")));
    QDir().mkpath(path("sub"));
    ASSERT_TRUE(QFile::link(path("sub"), path("folderlink.eml")));
    // The expected order compares without regard to case first and breaks ties by code unit, so
    // "A.eml" comes before "a.eml". Digits compare as characters, which puts "10.eml" before
    // "9.eml".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    TEMLParser source(dir.path(), TParseOption{});
    QStringList listed;
    for (int i = 0; i < source.GetCount(); ++i)
        listed << source.CreateMail(i, QString())->GetFilePath().section('/', -1);
    EXPECT_EQ(listed, names);
}

TEST_F(EmlSourceTest, RawLinesOfAFile) {
    write("crlf.eml", "Subject: x\r\n\r\nline\r\n");
    write("lf.eml", "Subject: x\n\nline\n");
    write("zero.eml", "");
    TEMLParser source(dir.path(), TParseOption{});
    ASSERT_EQ(source.GetCount(), 3);
    // CR LF and LF files give the same lines, and the line break at the end leaves an empty last
    // element. By the same rule an empty file is one empty line.
    const QList<QByteArray> expected{"Subject: x", "", "line", ""};
    EXPECT_EQ(source.GetMail(0), expected);
    EXPECT_EQ(source.GetMail(1), expected);
    EXPECT_EQ(source.GetMail(2), QList<QByteArray>{""});

    auto empty = source.CreateMail(2, QString());
    // The content type entry is present, with no values, even when the file has no headers at all.
    EXPECT_EQ(empty->GetHeaderMap(), (THeaderMap{{"CONTENT-TYPE:", {}}}));
    EXPECT_TRUE(empty->GetBody().isEmpty());

    EXPECT_THROW(source.GetMail(3), EArgumentException);
    EXPECT_THROW(source.CreateMail(-1, QString()), EArgumentException);
    // The list still holds the removed file at index 1, because its content is read only when the
    // mail is created.
    QFile::remove(path("lf.eml"));
    EXPECT_THROW(source.CreateMail(1, QString()), Exception) << "a listed file that went away fails its mail";
}

TEST(EmlMailTest, HtmlPreferenceReachesTheMail) {
    const QList<QByteArray> lines{"Content-Type: multipart/alternative; boundary=b",
                                  "",
                                  "--b",
                                  "Content-Type: text/plain",
                                  "",
                                  "plain",
                                  "--b",
                                  "Content-Type: text/html",
                                  "",
                                  "<p>html</p>",
                                  "--b--",
                                  ""};
    // Both alternatives are in the same mail; the option alone decides which becomes the body, 0
    // for the plain text and 1 for the HTML.
    EXPECT_EQ(TEMLMail(lines, TParseOption{0}, QString()).GetBody(), QStringList{"plain"});
    EXPECT_EQ(TEMLMail(lines, TParseOption{1}, QString()).GetBody(), QStringList{"<p>html</p>"});
}

} // namespace
