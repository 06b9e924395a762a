// Real messages from other mail libraries' test suites: every one parses, and the Japanese ones (and our
// sample mails) decode as Python's email package decodes them (golden files made by
// tests/data/mail/golden/make_golden.py).
#include "TEMLMail.h"
#include "UserInteraction.h"
#include "UtilityFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

// Runs whole mail files from disk through the mail reader. One test asks for every header twice,
// all at once and singly, and wants equal answers; the other parses small text files of expected
// values and compares subject, sender, attachments and body with what the reader gives. Both give
// the reader a temporary folder for attachments and look into it afterwards. Blanks and trailing
// empty lines are evened out on both sides where the two decoders may differ.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kCorpus = QStringLiteral(KELTRA_CORPUS);
const QString kGolden = QStringLiteral(KELTRA_TEST_DATA "/mail/golden");
const QString kRepository = QStringLiteral(KELTRA_TEST_DATA "/../..");

// Without a folder the mail records its attachment names but writes no files.
TEMLMail ReadMail(const QString& path, const QString& folder = QString()) {
    return TEMLMail(TUtilityFiles::LoadArrayFromFile(path, 10), TParseOption(), folder);
}

QString WithoutBlanks(QString s) {
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('\t'));
    return s;
}

// Lines holding only blanks count as empty, so {"a", "", " "} becomes {"a"}; empty lines between
// text stay.
QStringList WithoutTrailingEmptyLines(QStringList lines) {
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST(TMailCorpusTest, EveryMessageParses) {
    ASSERT_TRUE(QDir(kCorpus).exists()) << kCorpus.toStdString();
    TRecordingUserInteraction ui;
    // Declared after the recorder, so it is destroyed first and never outlives the object it
    // points to.
    TScopedUserInteraction scope(&ui);
    QTemporaryDir attachments;
    int count = 0;
    QDirIterator it(kCorpus, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".pst")) || path.contains(QLatin1String("LICENSE")) ||
            path.endsWith(QLatin1String(".md")) || path.endsWith(QLatin1String("-summary.txt")))
            continue;
        SCOPED_TRACE(path.toStdString());
        // A folder for each message (a0, a1, ...) keeps equal attachment names in different mails
        // from meeting.
        const TEMLMail mail = ReadMail(path, attachments.path() + QStringLiteral("/a%1").arg(count));
        const THeaderMap whole = mail.GetHeaderMap();
        EXPECT_TRUE(whole.count(QStringLiteral("CONTENT-TYPE:")));
        // Headers decoded one at a time, when asked for, are those decoded all at once.
        const QList<QByteArray> lines = TUtilityFiles::LoadArrayFromFile(path, 10);
        // The header ends at the first empty line. Without one indexOf gives -1, and mid(0, -1)
        // takes all the lines.
        EXPECT_EQ(TMail::BuildHeaderMap(lines.mid(0, lines.indexOf(QByteArray()))), whole);
        // A fresh mail, so the single requests can't profit from the full map built above; they
        // also go backwards through the names.
        const TEMLMail piecemeal = ReadMail(path);
        for (auto it = whole.rbegin(); it != whole.rend(); ++it)
            EXPECT_EQ(piecemeal.GetHeaders({it->first}).at(it->first), it->second);
        EXPECT_EQ(piecemeal.GetHeaderMap(), whole);
        ++count;
    }
    // Keeps the test from passing on a nearly empty corpus.
    EXPECT_GT(count, 100);
    // Everything written stays inside the attachment folder.
    QDirIterator written(attachments.path(), QDir::Files, QDirIterator::Subdirectories);
    while (written.hasNext())
        EXPECT_TRUE(written.next().startsWith(attachments.path() + QLatin1Char('/')));
}

TEST(TMailCorpusTest, JapaneseMessagesDecodeLikeAnIndependentDecoder) {
    const QStringList goldens = QDir(kGolden).entryList({QStringLiteral("*.txt")}, QDir::Files);
    ASSERT_GE(goldens.size(), 10);
    for (const QString& name : goldens) {
        QFile f(kGolden + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        QString file, subject, fromName;
        QStringList attachments, body;
        bool inBody = false;
        for (const QString& line : lines) {
            // Tested first: once "body:" was seen, a line such as "subject: x" belongs to the
            // body.
            if (inBody)
                body.append(line);
            else if (line.startsWith(QLatin1String("file: ")))
                file = line.mid(6);
            else if (line.startsWith(QLatin1String("subject: ")))
                subject = line.mid(9);
            else if (line.startsWith(QLatin1String("from-name: ")))
                fromName = line.mid(11);
            else if (line.startsWith(QLatin1String("attachment: ")))
                attachments.append(line.mid(12));
            else if (line == QLatin1String("body:"))
                inBody = true;
        }
        SCOPED_TRACE(file.toStdString());
        QTemporaryDir dir;
        // Our own samples are named from the repository root, the others from the corpus folder.
        const QString base = file.startsWith(QLatin1String("examples/")) ? kRepository : kCorpus;
        const TEMLMail mail = ReadMail(base + QLatin1Char('/') + file, dir.path());
        // A folded Subject loses its folding blanks here (Japanese subjects are folded between
        // encoded words), where the other decoder keeps them.
        EXPECT_EQ(WithoutBlanks(mail.GetHeaderValue(QStringLiteral("Subject:"))), WithoutBlanks(subject));
        const auto from = mail.GetAddressList(QStringLiteral("From:"));
        // Items(0) below needs at least one address, so this stops the test instead of counting
        // on.
        ASSERT_GE(from->Count(), 1);
        EXPECT_EQ(from->Items(0).Name(), fromName);
        EXPECT_EQ(mail.GetAttachedFileNames(), attachments);
        EXPECT_EQ(WithoutTrailingEmptyLines(mail.GetBody()), WithoutTrailingEmptyLines(body));
        for (const QString& a : attachments)
            EXPECT_TRUE(QFile::exists(dir.path() + QLatin1Char('/') + a)) << a.toStdString();
    }
}
