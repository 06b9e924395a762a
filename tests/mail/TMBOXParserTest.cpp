#include "../UnicodeUtility/ArchiveTestWriter.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "MailUtils.h"
#include "Paths.h"
#include "TMail.h"
#include "TThunderbirdParser.h"

#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

namespace {

const QString kMboxCorpus = QStringLiteral(KELTRA_CORPUS "/mimekit/mbox");

// Stretch size and thread count of the scan: the default, and stretches of a few bytes.
const std::pair<qint64, int> kSplits[] = {{0, 0}, {1, 4}, {2, 2}, {3, 8}, {5, 3}, {7, 1}};

class MboxTest : public TempFolderTest {
protected:
    // Every mail of the source, its raw lines joined by "|".
    static QStringList mails(TMBOXParser& source) {
        QStringList out;
        for (int i = 0; i < source.GetCount(); ++i)
            out << QString::fromLatin1(source.GetMail(i).join('|'));
        return out;
    }
};

TEST_F(MboxTest, SeparatorLinesSplitTheFile) {
    const struct {
        const char* label;
        QByteArray bytes;
        QStringList expected;
    } cases[] = {
        {"three mails", "From a\nS: 1\n\nbody\nFrom b\nS: 2\nFrom c\nS: 3\n", {"S: 1||body", "S: 2", "S: 3"}},
        {"CR LF", "From a\r\nS: 1\r\n\r\nx\r\nFrom b\r\nS: 2\r\n", {"S: 1||x", "S: 2"}},
        {"quoted and header From are ordinary lines",
         "From a\nFrom: me\n>From here\nFrom:x\n",
         {"From: me|>From here|From:x"}},
        {"a body line beginning with From and a blank",
         "From a\nS: 1\n\nFrom me to you\nrest\n",
         {"S: 1", "rest"}},
        {"two separators in a row give no mail", "From a\nFrom b\nS: 2\n", {"S: 2"}},
        {"a separator and one bare line break give no mail", "From a\n\nFrom b\nS: 2\n", {"S: 2"}},
        {"a file ending right after a separator has an empty last mail",
         "From a\nS: 1\nFrom b\n",
         {"S: 1", ""}},
        {"an unterminated last separator line gives no mail", "From a\nS: 1\nFrom b", {"S: 1"}},
        {"an unterminated last line belongs to the mail", "From a\nS: 1\n\nlast", {"S: 1||last"}},
        // A mailbox without its first separator line keeps its first header line.
        {"no separator in front", "Subject: one\n\nbody\nFrom b\nS: 2\n", {"Subject: one||body", "S: 2"}},
        {"no separator at all", "Subject: one\n\nbody\n", {"Subject: one||body"}},
        {"blank lines in front", "\n\r\nFrom a\nS: 1\n", {"S: 1"}},
        {"byte-order mark in front",
         "\xEF\xBB\xBF"
         "From a\nS: 1\n",
         {"S: 1"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        // Scanned whole, and in stretches of a few bytes on several threads: the seams change nothing.
        for (const auto& [segment, threads] : kSplits) {
            SCOPED_TRACE(QStringLiteral("%1, stretches of %2 on %3")
                             .arg(c.label)
                             .arg(segment)
                             .arg(threads)
                             .toStdString());
            TMBOXParser source(write("box", c.bytes), TParseOption{});
            source.SetScanSplit(segment, threads);
            EXPECT_EQ(mails(source), c.expected);
        }
    }
}

// The rules of the scan, line by line, as a plain model to hold the scanner to.
std::vector<TMailExtent> ModelExtents(const QByteArray& bytes) {
    const qsizetype first = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    struct Line {
        qsizetype start, lineFeed; // lineFeed -1: the file ends in the line
        bool blank, separator;
    };
    std::vector<Line> lines;
    for (qsizetype at = first; at < bytes.size();) {
        const qsizetype lineFeed = bytes.indexOf('\n', at);
        const QByteArray text =
            bytes.mid(at, (lineFeed < 0 ? bytes.size() : lineFeed) - at).replace("\r", "");
        lines.push_back({at, lineFeed, text.isEmpty(), text.startsWith("From ")});
        at = lineFeed < 0 ? bytes.size() : lineFeed + 1;
    }
    std::vector<TMailExtent> out;
    qint64 start = -1;
    bool leading = true;
    for (const Line& line : lines) {
        if (leading && line.blank)
            continue;
        if (leading && !line.separator)
            start = line.start;
        leading = false;
        if (!line.separator)
            continue;
        if (start >= 0 && line.start - start > 1)
            out.push_back({start, line.start - start});
        start = line.lineFeed >= 0 ? line.lineFeed + 1 : -1;
    }
    if (start >= 0)
        out.push_back({start, bytes.size() - start});
    return out;
}

TEST_F(MboxTest, RandomMailboxesSplitAsTheRulesSay) {
    // Mailboxes made of the pieces the rules turn on, cut into stretches at every small size.
    const QByteArray pieces[] = {"From ", "From", "Fr\rom ", "F", "x", "\r", "\n", "\r\n", "\n\n"};
    quint32 seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = next() % 8 == 0 ? "\xEF\xBB\xBF" : "";
        for (int n = int(next() % 40); n > 0; --n)
            bytes += pieces[next() % std::size(pieces)];
        const QString file = write("random", bytes);
        const std::vector<TMailExtent> expected = ModelExtents(bytes);
        for (const qint64 segment : {1, 2, 3, 5, 8, 1 << 20}) {
            SCOPED_TRACE(QStringLiteral("round %1, stretches of %2: %3")
                             .arg(round)
                             .arg(segment)
                             .arg(QString::fromLatin1(bytes.toPercentEncoding()))
                             .toStdString());
            TMBOXParser source(file, TParseOption{});
            source.SetScanSplit(segment, 4);
            source.GetCount();
            EXPECT_EQ(source.Extents(), expected);
        }
    }
}

TEST_F(MboxTest, ExtentsCountEveryByteAndReadBackByOffset) {
    const QByteArray bytes = "From a\r\nS: 1\r\n\r\nx\r\nFrom b\r\nS: 2\r\n";
    TMBOXParser source(write("box", bytes), TParseOption{});
    ASSERT_EQ(source.GetCount(), 2);
    EXPECT_EQ(source.Extents()[0], (TMailExtent{8, 11}));
    EXPECT_EQ(source.Extents()[1], (TMailExtent{27, 6}));
    // Any order, any number of times.
    EXPECT_EQ(source.GetMail(1), (QList<QByteArray>{"S: 2"}));
    EXPECT_EQ(source.GetMail(0), (QList<QByteArray>{"S: 1", "", "x"}));
    EXPECT_EQ(source.GetMail(1), (QList<QByteArray>{"S: 2"}));
    // Lines still held are not overwritten by the next mail read, and changing one changes no other.
    QList<QByteArray> first = source.GetMail(0);
    const QList<QByteArray> second = source.GetMail(1);
    first[0].append("-changed");
    EXPECT_EQ(first, (QList<QByteArray>{"S: 1-changed", "", "x"}));
    EXPECT_EQ(second, (QList<QByteArray>{"S: 2"}));
    EXPECT_EQ(source.GetMail(0), (QList<QByteArray>{"S: 1", "", "x"}));
    EXPECT_TRUE(source.GetMail(2).isEmpty());
    EXPECT_TRUE(source.GetMail(-1).isEmpty());
    EXPECT_EQ(source.GetSourcePath(), path("box"));
}

TEST_F(MboxTest, LongMailsAcrossBufferRefillsKeepTheirBytes) {
    // Mails far larger than the collected-line bounds and lines longer than them.
    QByteArray bytes;
    QList<QByteArray> expected;
    for (int m = 0; m < 3; ++m) {
        bytes += "From x\n";
        QList<QByteArray> lines{"Subject: " + QByteArray::number(m), ""};
        lines << QByteArray(5000, char('a' + m));
        for (int i = 0; i < 40000; ++i)
            lines << "line " + QByteArray::number(i);
        bytes += lines.join('\n') + '\n';
        expected << lines.join('|');
    }
    TMBOXParser source(write("big", bytes), TParseOption{});
    ASSERT_EQ(source.GetCount(), 3);
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(source.GetMail(m).join('|'), expected[m]);
}

TEST_F(MboxTest, MissingUnreadableAndBrokenSources) {
    TMBOXParser missing(path("nothing"), TParseOption{});
    EXPECT_EQ(missing.GetCount(), 0);

    // A folder is no mailbox: the first count raises, later ones answer 0.
    QDir().mkpath(path("folder"));
    TMBOXParser folder(path("folder"), TParseOption{});
    EXPECT_THROW(folder.GetCount(), EInOutError);
    EXPECT_EQ(folder.GetCount(), 0);

    const QString broken = write("broken.zip", "PK\x03\x04 this is not a zip archive");
    TMBOXParser archive(broken, TParseOption{});
    try {
        archive.GetCount();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_EQ(archive.GetCount(), 0);
}

TEST_F(MboxTest, ThunderbirdLeavesOutDeletedMails) {
    const QByteArray bytes = "From - a\nX-Mozilla-Status: 0009\nS: deleted\n"
                             "From - b\nX-Mozilla-Status: 0001\nS: read\n"
                             "From - c\nS: no status\n\nX-Mozilla-Status: 0008\n"
                             "From - e\nX-Mozilla-Status: 0001\nX-Mozilla-Status: 0008\nS: first counts\n"
                             "From - f\nX-Mozilla-Status: 0008\nS: deleted before an unfinished separator\n"
                             "From - g";
    write("tb", bytes);
    for (const auto& [segment, threads] : kSplits) {
        SCOPED_TRACE(segment);
        TThunderbirdParser thunderbird(path("tb"), TParseOption{}, false);
        thunderbird.SetScanSplit(segment, threads);
        const QStringList kept = mails(thunderbird);
        // c's status line stands in its body and still counts; of e's two lines the first counts.
        ASSERT_EQ(kept.size(), 2);
        EXPECT_TRUE(kept[0].endsWith("S: read"));
        EXPECT_TRUE(kept[1].endsWith("S: first counts"));
    }
    TMBOXParser plain(path("tb"), TParseOption{});
    EXPECT_EQ(plain.GetCount(), 5);
}

TEST_F(MboxTest, ThunderbirdReadsTheStatusOfLargeMailsAsOfSmallOnes) {
    // Mails above a megabyte are read in parts; the status line counts the same way: CR bytes left
    // out wherever they stand, and only within the first part of a very large mail.
    const QByteArray filler = QByteArray(70, 'y') + "\r\n";
    const struct {
        const char* label;
        QByteArray before; // lines in front of the status line
        QByteArray status;
        bool deleted;
    } cases[] = {
        {"status first", "", "X-Mozilla-Status: 0009\r\n", true},
        {"CR inside the status line", "S: x\r\n", "X-Mozilla-\rStatus: 0009\r\n", true},
        {"status after a long line", QByteArray(5000, 'z') + "\r\n", "X-Mozilla-Status: 0008\r\n", true},
        {"status past the first 256 KiB", filler.repeated(4000), "X-Mozilla-Status: 0009\r\n", false},
        {"not deleted", "", "X-Mozilla-Status: 0001\r\n", false},
    };
    for (const bool large : {false, true}) {
        QByteArray bytes;
        for (const auto& c : cases)
            bytes += "From - x\r\n" + c.before + c.status + "S: " + c.label + "\r\n\r\n" +
                     (large ? filler.repeated(20000) : QByteArray("body\r\n"));
        TThunderbirdParser source(write("tb", bytes), TParseOption{}, false);
        const QStringList kept = mails(source);
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, large %2").arg(c.label).arg(large).toStdString());
            EXPECT_EQ(kept.filter(QStringLiteral("S: %1|").arg(c.label)).size(), c.deleted ? 0 : 1);
        }
    }
}

TEST(ThunderbirdTest, HexToIntAndDeletedMark) {
    const std::map<QByteArray, int> cases = {
        {"0009", 9},
        {"ff", 255},
        {"FF", 255},
        {"1g", 16},
        {"", 0},
        {"80000000", int(0x80000000u)},
        {"123456789", 0x23456789},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(HexToInt(text), value) << text.constData();
    EXPECT_TRUE(IsMozillaDeleted({"From - x", "X-Mozilla-Status: 0008"}));
    EXPECT_FALSE(IsMozillaDeleted({"X-Mozilla-Status: 0001", "X-Mozilla-Status: 0008"}));
    EXPECT_FALSE(IsMozillaDeleted({"x-mozilla-status: 0008"}));
    EXPECT_FALSE(IsMozillaDeleted({}));
}

// The lines the scan shows AcceptMail for a mail read whole, by its rules: split at line feeds, each
// cut to its first KiB, a CR that ends it dropped and any other CR taking every CR out of it, and no
// line more once 256 KiB are taken.
QList<QByteArray> ModelCollectedLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    qsizetype total = 0;
    for (qsizetype at = 0; at < bytes.size() && total < TMBOXParser::kMaxCollectedBytes;) {
        qsizetype lineFeed = bytes.indexOf('\n', at);
        if (lineFeed < 0)
            lineFeed = bytes.size();
        QByteArray line = bytes.mid(at, std::min(lineFeed - at, TMBOXParser::kMaxCollectedLineBytes));
        const qsizetype cr = line.indexOf('\r');
        if (cr >= 0 && cr + 1 < line.size())
            line.replace("\r", "");
        else if (cr >= 0)
            line.chop(1);
        total += line.size() + 1;
        lines.append(line);
        at = lineFeed + 1;
    }
    return lines;
}

TEST(ThunderbirdTest, TheStatusReadFromTheBytesIsTheStatusOfTheLines) {
    const QByteArray pieces[] = {"X-Mozilla-Status: 0009",
                                 "X-Mozilla-Status: 0001",
                                 "X-Mozilla-Status:8",
                                 "X-Mozilla-\rStatus: 0008",
                                 "X-Mozilla-Status: " + QByteArray(1010, '0') + "8",
                                 "From - x",
                                 "y",
                                 " ",
                                 "\r",
                                 "\n",
                                 "\r\n",
                                 "\n\n",
                                 QByteArray(1100, 'z'),
                                 QByteArray(70, 'f').append("\n").repeated(4000)};
    quint32 seed = 777;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    int verdicts = 0;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes;
        for (int n = int(next() % 16); n > 0; --n) {
            const size_t piece = next() % std::size(pieces);
            // The long pieces now and then only.
            if (piece + 2 < std::size(pieces) || next() % 8 == 0)
                bytes += pieces[piece];
        }
        SCOPED_TRACE(QString::fromLatin1(bytes.left(300).toPercentEncoding()).toStdString());
        const std::optional<bool> deleted = IsMozillaDeletedInBytes(bytes);
        if (deleted) {
            ++verdicts;
            EXPECT_EQ(*deleted, IsMozillaDeleted(ModelCollectedLines(bytes)));
        }
        // Without CR bytes the lines are the bytes, and the bytes tell.
        if (!bytes.contains('\r') && bytes.size() < TMBOXParser::kMaxCollectedBytes) {
            EXPECT_TRUE(deleted.has_value());
        }
    }
    EXPECT_GT(verdicts, 500);
}

TEST(ThunderbirdTest, MailFolderOfTheFirstProfile) {
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString base = home.path() + "/.thunderbird/";
    QDir().mkpath(base);
    auto profiles = [&](const QByteArray& text) {
        QFile f(base + "profiles.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    EXPECT_EQ(GetThunderbirdMailFolder(), QString()); // no profiles.ini
    profiles("[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
             "Path=Profiles/abc.default\n");
    EXPECT_EQ(GetThunderbirdMailFolder(), QString()); // no Mail folder yet
    QDir().mkpath(base + "Profiles/abc.default/Mail");
    EXPECT_EQ(GetThunderbirdMailFolder(), base + "Profiles/abc.default/Mail");
    profiles("[Profile0]\nPath=Profiles\\abc.default\n");
    EXPECT_EQ(GetThunderbirdMailFolder(), base + "Profiles/abc.default/Mail");
    profiles("[Profile1]\nPath=Profiles/abc.default\n");
    EXPECT_EQ(GetThunderbirdMailFolder(), QString());
    // A damaged file past the reader's limits gives no folder rather than an exception in a dialog.
    QByteArray damaged = "[Profile0]\nPath=Profiles/abc.default\n";
    for (qsizetype i = 0; i <= TMemIniFile::kMaxSections; ++i)
        damaged += "[s" + QByteArray::number(i) + "]\n";
    profiles(damaged);
    EXPECT_EQ(GetThunderbirdMailFolder(), QString());
    qputenv("HOME", savedHome);
}

TEST_F(MboxTest, ArchivesOfMailboxes) {
    // The first mailbox lacks its final line break: its last mail still ends where its file ends.
    const std::vector<archivetest::Member> members = {
        {"b/second.mbox", "From y\nS: 3\n"},
        {"a.mbox", "From x\nS: 1\nFrom x\nS: 2"},
        {"notes.txt", "not a mailbox\n"},
    };
    const QString zip = path("boxes.zip");
    const QString tgz = path("boxes.tar.gz");
    ASSERT_TRUE(archivetest::writeArchive(zip, "zip", members));
    ASSERT_TRUE(archivetest::writeArchive(tgz, "tar.gz", members));
    const QString lzh = write("boxes.lzh", archivetest::lhaArchive(members));
    const QDir privateTemp(Platform::PrivateTempDir());
    const QStringList tempBefore = privateTemp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& archive : {zip, tgz, lzh}) {
        SCOPED_TRACE(archive.toStdString());
        TThunderbirdParser source(archive, TParseOption{}, false);
        // Each folder's files sorted, then its sub-folders.
        EXPECT_EQ(mails(source), (QStringList{"S: 1", "S: 2", "S: 3"}));
        EXPECT_EQ(source.GetSourcePath(), archive);
    }
    // Neither the unpacked files nor the joined mailbox are left behind.
    EXPECT_EQ(privateTemp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore);

    ASSERT_TRUE(archivetest::writeArchive(path("text.zip"), "zip", {{"x.txt", "no mail\n"}}));
    TMBOXParser text(path("text.zip"), TParseOption{});
    EXPECT_EQ(text.GetCount(), 0);
}

TEST_F(MboxTest, HostileArchiveWritesNothingOutside) {
    QDir().mkpath(path("work"));
    const QString victim = write("work/victim.mbox", "keep");
    const QString absolute = path("absolute.mbox");
    ASSERT_TRUE(
        archivetest::writeArchive(path("evil.zip"), "zip",
                                  {{"ok.mbox", "From a\nS: 1\n"},
                                   {"../victim.mbox", "From evil\n"},
                                   {absolute.toStdString(), "From evil\n"},
                                   {"link", "", archivetest::Member::Symlink, path("work").toStdString()},
                                   {"link/victim.mbox", "From evil\n"}}));
    TMBOXParser source(path("evil.zip"), TParseOption{});
    try {
        source.GetCount();
    } catch (const Exception&) {
        // Refusing the whole archive is as good as skipping its bad members.
    }
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep");
    EXPECT_FALSE(QFile::exists(absolute));
    EXPECT_FALSE(QFile::exists(path("victim.mbox")));
}

// The mails and headers another mail library found in the same real mailbox.
TEST(MboxCorpusTest, MailsMatchTheSummary) {
    QFile summaryFile(kMboxCorpus + "/content-length-summary.txt");
    ASSERT_TRUE(summaryFile.open(QIODevice::ReadOnly));
    std::vector<std::map<QString, QString>> summary;
    for (const QByteArray& raw : summaryFile.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith("From - ") || line == "From -")
            summary.emplace_back();
        else if (!summary.empty() && !line.startsWith(' ') && line.contains(": "))
            summary.back().emplace(line.section(": ", 0, 0).toUpper() + ':', line.section(": ", 1));
    }
    ASSERT_EQ(summary.size(), 29u);

    TThunderbirdParser source(kMboxCorpus + "/content-length.mbox.txt", TParseOption{}, false);
    ASSERT_EQ(source.GetCount(), int(summary.size()));
    for (int i = 0; i < source.GetCount(); ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<TBasicMail> mail = source.CreateMail(i, QString());
        const THeaderMap headers = mail->GetHeaderMap();
        auto value = [&](const QString& key) {
            const auto it = headers.find(key);
            return it == headers.end() ? QString() : it->second.join(' ');
        };
        const auto& expected = summary[size_t(i)];
        EXPECT_EQ(value("SUBJECT:"), expected.at("SUBJECT:"));
        for (const QString key : {"FROM:", "TO:"}) {
            if (!expected.count(key) || expected.at(key).contains("unlisted-recipients"))
                continue;
            // The other library writes display names in quotes and keeps only a part of an address
            // with two "@"; the address itself must be the same.
            const QString ours = TMailUtils::GetMailAddress(value(key));
            const QString theirs = TMailUtils::GetMailAddress(expected.at(key));
            if (ours.count('@') > 1)
                EXPECT_TRUE(ours.startsWith(theirs)) << ours.toStdString();
            else
                EXPECT_EQ(ours.toLower(), theirs.toLower());
        }
        const QString date = value("DATE:");
        if (date.contains(QRegularExpression("[+-]\\d{4}$"))) {
            EXPECT_EQ(TMailUtils::ConvertDateTime_RFC2822(date).Value(),
                      TMailUtils::ConvertDateTime_RFC2822(expected.at("DATE:")).Value());
        }
    }
}

TEST(MboxCorpusTest, OtherCorpusMailboxes) {
    TMBOXParser simple(kMboxCorpus + "/simple.mbox.txt", TParseOption{});
    EXPECT_EQ(simple.GetCount(), 3);
    // Starts with a byte-order mark; its bodies quote "From Russia with love" unescaped, which ends
    // the mail there, as any line beginning with "From " does.
    TMBOXParser unmunged(kMboxCorpus + "/unmunged.mbox.txt", TParseOption{});
    ASSERT_EQ(unmunged.GetCount(), 4);
    EXPECT_EQ(unmunged.GetMail(0).first(), "From: Jeffrey Stedfast <jeff@xamarin.com>");
    EXPECT_EQ(unmunged.GetMail(2).first(), "From: Jeffrey Stedfast <jeff@xamarin.com>");
}

} // namespace

namespace {

// The scan reads 10 MiB at a time: a separator line or a CR LF cut by a refill must count as whole.
TEST_F(MboxTest, SeparatorsAcrossBufferRefills) {
    constexpr qsizetype kBuffer = qsizetype(10240) * 1024;
    for (const int shift : {-3, -1, 0, 1, 2}) {
        SCOPED_TRACE(shift);
        // The second separator's "F" lands at kBuffer + shift - 1: the refill cuts "From " (shift -3
        // to 0), falls just before it (1) or cuts the CR LF in front of it (2).
        const QByteArray head = "From a\r\nS: 1\r\n\r\n";
        const qsizetype fill = kBuffer + shift - 1 - head.size() - 8;
        QByteArray bytes = head;
        bytes += QByteArray(fill, 'x') + "\r\nlast\r\n";
        ASSERT_EQ(bytes.size(), kBuffer + shift - 1);
        bytes += "From b\r\nS: 2\r\nFrom c\nS: 3";
        TThunderbirdParser source(write("refill", bytes), TParseOption{}, false);
        ASSERT_EQ(source.GetCount(), 3);
        const QList<QByteArray> first = source.GetMail(0);
        ASSERT_EQ(first.size(), 4);
        EXPECT_EQ(first[2].size(), fill);
        EXPECT_EQ(first[3], "last");
        EXPECT_EQ(source.GetMail(1), QList<QByteArray>{"S: 2"});
        EXPECT_EQ(source.GetMail(2), QList<QByteArray>{"S: 3"});
    }
}

} // namespace
