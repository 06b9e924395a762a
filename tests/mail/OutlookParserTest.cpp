/*
 * Follows a mail from the Outlook connection to its converted form. GetOutlook attaches to Outlook
 * or starts it and keeps one shared connection; TOutlookParser finds a folder by its path and
 * counts its mails; CreateMail saves the attachments and returns a mail that reads headers and
 * body when first asked. The fixture replaces Outlook with a server in memory that counts calls
 * and can fail a named one, so the tests also pin how often each property is read. The shared
 * connection outlives a single call, so it has to be released before the server goes. The last
 * tests read real data files through a second server.
 */
#include "../platform/TzGuard.h"
#include "MemoryOutlook.h"
#include "PffOutlook.h"
#include "TOutlookMail.h"
#include "TOutlookParser.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace OutlookApi;
using namespace OutlookApi::Memory;

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a text of its own, so a missing file is not mistaken for
    // an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList FilesIn(const QString& dir) {
    // QDir::System is needed to list a symbolic link whose target does not exist, and the link
    // test counts such a link. Sorting by name keeps the order the same on each run.
    return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// Gives each test a running Outlook with a store "Personal", an inbox with an empty folder below
// it, and a calendar holding one item. Tests that want Outlook to be started set running to false
// before they first connect.
class OutlookParserTest : public ::testing::Test {
protected:
    OutlookParserTest() : server(std::make_shared<TMemServer>()), scoped(server) {
        store = server->nameSpace->AddStore(QStringLiteral("Personal"));
        inbox = store->AddFolder(QStringLiteral("Inbox"));
        empty = inbox->AddFolder(QStringLiteral("Empty"));
        calendar = store->AddFolder(QStringLiteral("Calendar"), olAppointmentItem);
        calendar->AddMail(QStringLiteral("meeting"));
        // The connection looks up the default inbox to show it after starting Outlook, so a folder
        // in the tree is not enough: it has to be registered here.
        server->nameSpace->defaultFolders.insert(olFolderInbox, inbox);
        server->running = true;
    }
    // The body of a destructor runs before the members are destroyed, so the shared connection is
    // let go while its server is still in place. Otherwise the next test would inherit a
    // connection to this one's server.
    ~OutlookParserTest() override { ReleaseOutlook(); }

    // Keep server ahead of scoped: members are initialised in the order they are declared, and
    // scoped is built from server.
    std::shared_ptr<TMemServer> server;
    TScopedServer scoped;
    std::shared_ptr<TMemFolder> store, inbox, empty, calendar;
};

} // namespace

TEST_F(OutlookParserTest, TheConnectionAttachesToARunningOutlookAndIsShared) {
    EXPECT_FALSE(OutlookExists());
    TOutlook* outlook = GetOutlook();
    ASSERT_NE(outlook, nullptr);
    EXPECT_TRUE(OutlookExists());
    EXPECT_EQ(server->started, 0);
    EXPECT_EQ(server->application->Calls(QStringLiteral("GetNamespace")), 1);
    EXPECT_EQ(inbox->Calls(QStringLiteral("Display")), 0);

    // Starts the counts again, so the zero below speaks for the second GetOutlook alone: it
    // returned the kept connection without looking for Outlook.
    server->ResetCalls();
    EXPECT_EQ(GetOutlook(), outlook);
    EXPECT_EQ(server->Calls(QStringLiteral("GetActiveObject")), 0);

    ReleaseOutlook();
    EXPECT_FALSE(OutlookExists());
    // Releasing drops the connection only. The user's own Outlook goes on running.
    EXPECT_TRUE(server->running);
    EXPECT_EQ(server->quit, 0);
}

TEST_F(OutlookParserTest, AnOutlookTheConnectionStartsShowsItsInbox) {
    server->running = false;
    GetOutlook();
    EXPECT_EQ(server->started, 1);
    // An Outlook started by the program is made visible through its inbox. One that was already
    // running is left as the user had it, as the test above checks with a count of 0.
    EXPECT_EQ(inbox->Calls(QStringLiteral("Display")), 1);

    // Quitting is Quit on the connection, then releasing it.
    GetOutlook()->Quit();
    ReleaseOutlook();
    EXPECT_EQ(server->quit, 1);
    EXPECT_FALSE(server->running);
}

TEST_F(OutlookParserTest, AFailedSetUpKeepsNoConnection) {
    server->running = false;
    server->FailOn(QStringLiteral("CreateObject"), FailKind::System, QStringLiteral("起動できません"));
    try {
        GetOutlook();
        FAIL();
    } catch (const Outlook::TOutlookException& e) {
        // A start that fails is reported in the program's own exception, with the system's message
        // on the second line.
        EXPECT_EQ(e.Message(), QStringLiteral("Outlookの起動に失敗しました。\n起動できません"));
    }
    EXPECT_FALSE(OutlookExists());
    server->Heal(QStringLiteral("CreateObject"));

    // Now the start succeeds and a later step fails. This error comes through unchanged as an
    // EOleException, and the half-made connection must not be kept, or the next call would return
    // it as if it were complete.
    inbox->FailOn(QStringLiteral("Display"));
    EXPECT_THROW(GetOutlook(), EOleException);
    EXPECT_FALSE(OutlookExists());
    inbox->Heal(QStringLiteral("Display"));

    EXPECT_NE(GetOutlook(), nullptr);
    EXPECT_TRUE(OutlookExists());
}

TEST_F(OutlookParserTest, TheSourceCountsOnlyAFolderOfMails) {
    inbox->AddMail(QStringLiteral("one"));
    inbox->AddMail(QStringLiteral("two"));
    TOutlook* outlook = GetOutlook();

    // Backslashes at either end make no difference to the search, yet GetSourcePath returns the
    // path exactly as it was given.
    TOutlookParser source(outlook, QStringLiteral("\\Personal\\Inbox\\"));
    EXPECT_EQ(source.GetSourcePath(), QStringLiteral("\\Personal\\Inbox\\"));
    EXPECT_EQ(source.GetCount(), 2);
    // Once read, the count stays, even when the folder changes.
    inbox->AddMail(QStringLiteral("three"));
    EXPECT_EQ(source.GetCount(), 2);
    EXPECT_EQ(inbox->items->Calls(QStringLiteral("Count")), 1);

    // The small i is enough to miss the folder, since names are compared with case. A missing
    // folder is no error when counting, just 0 mails, which leaves no valid index for CreateMail.
    TOutlookParser missing(outlook, QStringLiteral("Personal\\inbox"));
    EXPECT_EQ(missing.GetCount(), 0);
    EXPECT_THROW(missing.CreateMail(0, QString()), EArgumentException);

    // A calendar has items but no mails; its kind is asked every time.
    TOutlookParser events(outlook, QStringLiteral("Personal\\Calendar"));
    EXPECT_EQ(events.GetCount(), 0);
    EXPECT_EQ(events.GetCount(), 0);
    EXPECT_EQ(calendar->Calls(QStringLiteral("DefaultItemType")), 2);
    EXPECT_EQ(calendar->items->Calls(QStringLiteral("Count")), 0);

    // An empty folder is counted again until it has mails.
    TOutlookParser later(outlook, QStringLiteral("Personal\\Inbox\\Empty"));
    EXPECT_EQ(later.GetCount(), 0);
    EXPECT_EQ(later.GetCount(), 0);
    empty->AddMail();
    EXPECT_EQ(later.GetCount(), 1);
    // Two counts that gave 0 and one that gave 1. Only a count above 0 is kept, unlike the inbox
    // above, which was asked once.
    EXPECT_EQ(empty->items->Calls(QStringLiteral("Count")), 3);

    try {
        source.GetMail(0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("できません。orz"));
    }
    // The index runs from 0 and is checked against the kept count of 2, not against the folder.
    // The third mail, added after counting, is therefore out of range at index 2.
    EXPECT_THROW(source.CreateMail(2, QString()), EArgumentException);
    EXPECT_THROW(source.CreateMail(-1, QString()), EArgumentException);
    EXPECT_EQ(source.CreateMail(1, QString())->GetHeaderMap().at(QStringLiteral("SUBJECT:")),
              QStringList{QStringLiteral("two")});
}

TEST_F(OutlookParserTest, AStartFailureRaisesFromTheSourcesConstructor) {
    server->running = false;
    server->FailOn(QStringLiteral("CreateObject"), FailKind::System, QStringLiteral("x"));
    // Making the TOutlook here, outside the expectation, shows that it does not raise by itself:
    // the error surfaces when the source is built on it.
    TOutlook outlook;
    EXPECT_THROW(TOutlookParser(&outlook, QStringLiteral("Personal\\Inbox")), Outlook::TOutlookException);
}

TEST_F(OutlookParserTest, AttachmentsAreSavedAsNewFilesInTheFolder) {
    auto mail = inbox->AddMail();
    auto first = mail->AddAttachment(QStringLiteral("report.txt"), "first");
    mail->AddAttachment(QStringLiteral("report.txt"), "second");
    // Both kinds of slash are cut off together with the folders in front of them, so this file and
    // the next one land in the chosen folder and not above it.
    mail->AddAttachment(QStringLiteral("..\\..\\escape.txt"), "inside");
    mail->AddAttachment(QStringLiteral("../up/README"), "readme");
    mail->AddAttachment(QString(), "nameless");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile existing(folder + QStringLiteral("/README"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();

    TOutlookParser source(GetOutlook(), QStringLiteral("Personal\\Inbox"));
    ASSERT_EQ(source.GetCount(), 1);
    auto created = source.CreateMail(0, folder);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/report.txt")), "first");
    // A name already taken gets a number before its extension, or at the end when there is none,
    // as with README(2). The file that was there before keeps its content.
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/report(2).txt")), "second");
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/escape.txt")), "inside");
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/README")), "mine");
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/README(2)")), "readme");
    // Five attachments and the README that was there before. The attachment without a name is
    // among them, so it was given one.
    EXPECT_EQ(FilesIn(folder).size(), 6) << FilesIn(folder).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
    // The names the mail reports are the item's own.
    EXPECT_EQ(created->GetAttachedFileNames(),
              (QStringList{QStringLiteral("report.txt"), QStringLiteral("report.txt"),
                           QStringLiteral("..\\..\\escape.txt"), QStringLiteral("../up/README"), QString()}));

    // Missing folders are made; without a folder nothing is saved.
    const QString fresh = dir.filePath(QStringLiteral("new/deeper/"));
    source.CreateMail(0, fresh);
    EXPECT_EQ(FilesIn(fresh).size(), 5);
    // Forgets the earlier saves, so that an empty savedTo below proves that nothing was saved
    // since.
    first->savedTo.clear();
    source.CreateMail(0, QString());
    EXPECT_TRUE(first->savedTo.isEmpty());

    // A folder that cannot be made fails the mail, so it is not taken as converted.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // A plain file stands where the folder would have to go, so making "file/sub" fails. The error
    // comes before the first attachment is saved, as savedTo shows.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(source.CreateMail(0, dir.filePath(QStringLiteral("file/sub"))), EInOutError);
    EXPECT_TRUE(first->savedTo.isEmpty());
}

TEST_F(OutlookParserTest, AttachmentNamesNeverFollowALinkNorOverrunTheFileSystem) {
    auto mail = inbox->AddMail();
    mail->AddAttachment(QStringLiteral("target.txt"), "data");
    // In UTF-8 each of the 300 characters takes three bytes, 904 in all with ".txt". The usual
    // limit is 255 bytes, so counting characters would not be enough and the name has to be cut by
    // its encoded size.
    mail->AddAttachment(QString(300, QChar(u'長')) + QStringLiteral(".txt"), "long");
    QTemporaryDir dir, elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("victim"));
    // The link points to a file that does not exist. A check that follows links would call the
    // name free, and writing to it would then create the file in the other folder. The link itself
    // has to count as taken.
    ASSERT_TRUE(QFile::link(outside, dir.filePath(QStringLiteral("target.txt"))));

    TOutlookParser source(GetOutlook(), QStringLiteral("Personal\\Inbox"));
    source.CreateMail(0, dir.path());
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("target(2).txt"))), "data");
    const QStringList files = FilesIn(dir.path());
    // The link, target(2).txt and the shortened name.
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : files)
        EXPECT_LE(QFile::encodeName(name).size(), 255);
}

TEST_F(OutlookParserTest, AFailedSaveRaisesAndLeavesNoFileBehind) {
    auto mail = inbox->AddMail();
    mail->AddAttachment(QStringLiteral("ok.txt"), "ok");
    // The failure is set on the second attachment, so the first is already on disk when the error
    // is raised.
    mail->AddAttachment(QStringLiteral("bad.txt"), "bad")->FailOn(QStringLiteral("SaveAsFile"));
    QTemporaryDir dir;
    TOutlookParser source(GetOutlook(), QStringLiteral("Personal\\Inbox"));
    EXPECT_THROW(source.CreateMail(0, dir.path()), EOleException);
    // The attachment saved before the failure goes too: the next run saves the mail whole.
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

TEST_F(OutlookParserTest, TheHeaderMapIsMadeOnceFromTheItemsProperties) {
    // The date header carries the local offset from UTC, so the zone is fixed; otherwise the
    // expected text would depend on the machine.
    TzGuard tz("Asia/Tokyo");
    auto mail = inbox->AddMail(QStringLiteral("件名"));
    mail->entryId = QStringLiteral("00AB");
    mail->senderName = QStringLiteral("Sender");
    mail->senderEmailAddress = QStringLiteral("s@example.com");
    // A TDateTime counts days, with the time of day as the fraction, so adding the two values
    // gives the moment.
    mail->sentOn =
        TDateTime(TDateTime::EncodeDate(2024, 3, 5).Value() + TDateTime::EncodeTime(9, 7, 3, 0).Value());
    mail->receivedTime =
        TDateTime(TDateTime::EncodeDate(2024, 3, 6).Value() + TDateTime::EncodeTime(18, 0, 59, 0).Value());
    mail->replyRecipientNames = QStringLiteral("Reply Person");
    mail->importance = 2;
    mail->sensitivity = 3;
    mail->AddRecipient(QStringLiteral("A"), QStringLiteral("a@example.com"));
    mail->AddRecipient(QStringLiteral("B"), QStringLiteral("b@example.com"));
    mail->AddRecipient(QStringLiteral("C"), QStringLiteral("c@example.com"), TMemMailItem::CcKind);
    mail->AddRecipient(QStringLiteral("D"), QStringLiteral("d@example.com"), TMemMailItem::BccKind);
    mail->AddAttachment(QStringLiteral("x.pdf"), "x");

    TOutlookParser source(GetOutlook(), QStringLiteral("Personal\\Inbox"));
    ASSERT_EQ(source.GetCount(), 1);
    auto created = source.CreateMail(0, QString());
    const THeaderMap expected = {
        {QStringLiteral("FROM:"), {QStringLiteral("Sender <s@example.com>")}},
        {QStringLiteral("DATE:"), {QStringLiteral("Tue, 05 Mar 2024 09:07:03 +0900")}},
        {QStringLiteral("REPLY-TO:"), {QStringLiteral("Reply Person")}},
        {QStringLiteral("SUBJECT:"), {QStringLiteral("件名")}},
        {QStringLiteral("TO:"), {QStringLiteral("A <a@example.com>, B <b@example.com>")}},
        {QStringLiteral("CC:"), {QStringLiteral("C <c@example.com>")}},
        {QStringLiteral("BCC:"), {QStringLiteral("D <d@example.com>")}},
        {QStringLiteral("IMPORTANCE:"), {QStringLiteral("High")}},
        {QStringLiteral("X-RECEIVEDTIME:"), {QStringLiteral("2024/03/06 18:00:59")}},
        {QStringLiteral("SENSITIVITY:"), {QStringLiteral("Company-Confidential")}},
        {QStringLiteral("ENTRY-ID:"), {QStringLiteral("00AB")}},
    };
    EXPECT_EQ(created->GetHeaderMap(), expected);

    mail->subject = QStringLiteral("changed");
    EXPECT_EQ(created->GetHeaderMap(), expected);
    // One read of the subject serves both calls: the map is built on the first and kept, which is
    // why the changed subject does not show.
    EXPECT_EQ(mail->Calls(QStringLiteral("Subject")), 1);

    THeaderMap withNames = expected;
    // The attachment names appear only in this second map. The plain one leaves them out, so
    // callers who need them have to ask for it.
    withNames[kAttachedFileNameKey] = QStringList{QStringLiteral("x.pdf")};
    EXPECT_EQ(created->GetHeaderMapWithAttachedFileNames(), withNames);
    // The mail comes from Outlook's properties and not from a message file, so it has neither a
    // MIME boundary nor a path.
    EXPECT_EQ(created->GetBoundary(), QString());
    EXPECT_EQ(created->GetFilePath(), QString());
}

TEST_F(OutlookParserTest, AnItemWithoutValuesStillHasEveryKey) {
    auto mail = inbox->AddMail();
    // Outlook's importance runs from 0 to 2. A number outside that range gives an empty text, but
    // the key stays.
    mail->importance = 7;
    // Failing reads of the sender count as empty and do not stop the map. The subject is treated
    // differently: the next test shows that its failure is raised.
    mail->FailOn(QStringLiteral("SenderName"));
    mail->FailOn(QStringLiteral("SenderEmailAddress"));
    mail->reply = std::make_shared<TMemMailItem>();

    TOutlookParser source(GetOutlook(), QStringLiteral("Personal\\Inbox"));
    auto created = source.CreateMail(0, QString());
    const THeaderMap map = created->GetHeaderMap();
    ASSERT_EQ(map.size(), 11u);
    for (const auto& [key, values] : map) {
        ASSERT_EQ(values.size(), 1) << key.toStdString();
        if (key != QStringLiteral("DATE:") && key != QStringLiteral("X-RECEIVEDTIME:")) {
            EXPECT_EQ(values.first(), QString()) << key.toStdString();
        }
    }
    // An item never sent carries the mail program's "no date".
    EXPECT_TRUE(
        map.at(QStringLiteral("DATE:")).first().startsWith(QStringLiteral("Sat, 01 Jan 4501 00:00:00")));
    EXPECT_EQ(map.at(QStringLiteral("X-RECEIVEDTIME:")).first(), QStringLiteral("4501/01/01 00:00:00"));
}

TEST_F(OutlookParserTest, AFailingReadLeavesTheMapToBeBuiltAgain) {
    auto mail = inbox->AddMail(QStringLiteral("s"));
    mail->FailOn(QStringLiteral("Subject"));
    TOutlookParser source(GetOutlook(), QStringLiteral("Personal\\Inbox"));
    auto created = source.CreateMail(0, QString());
    // The map is filled property by property, and a failing subject ends it midway. The
    // half-filled map is not kept, so once the subject can be read the next call builds it from
    // the start.
    EXPECT_THROW(created->GetHeaderMap(), EOleException);
    // The reads after the failing one were not made.
    EXPECT_EQ(mail->Calls(QStringLiteral("EntryID")), 0);
    mail->Heal(QStringLiteral("Subject"));
    EXPECT_EQ(created->GetHeaderMap().at(QStringLiteral("SUBJECT:")), QStringList{QStringLiteral("s")});
}

TEST_F(OutlookParserTest, TheBodyIsTheItemsTextInLines) {
    auto mail = inbox->AddMail();
    TOutlookParser source(GetOutlook(), QStringLiteral("Personal\\Inbox"));
    auto created = source.CreateMail(0, QString());

    // An empty body is asked again.
    EXPECT_TRUE(created->GetBody().isEmpty());
    EXPECT_TRUE(created->GetBody().isEmpty());
    EXPECT_EQ(mail->Calls(QStringLiteral("Body")), 2);

    // CR LF, LF and CR each end a line. The empty line in the middle stays, while the break at the
    // end adds no further line.
    mail->body = QStringLiteral("一\r\n\r\n二\n三\r四\r\n");
    const QStringList lines{QStringLiteral("一"), QString(), QStringLiteral("二"), QStringLiteral("三"),
                            QStringLiteral("四")};
    EXPECT_EQ(created->GetBody(), lines);
    mail->body = QStringLiteral("other");
    EXPECT_EQ(created->GetBody(), lines);
    EXPECT_EQ(created->GetBodyWithInlineText(), lines);
    // Two reads that found nothing and one that found text. After that the lines are kept, and
    // GetBodyWithInlineText returns the same ones without another read.
    EXPECT_EQ(mail->Calls(QStringLiteral("Body")), 3);
}

// The names of day and month are English whatever the zone, and the offset is the one valid on
// that date. The values that must give an empty text include the day after 31 December 9999 and
// the day before 1 January of year 1, the first days on either side that the calendar type cannot
// hold.
TEST(OutlookDate, EnglishNamesAndTheLocalOffset) {
    const TDateTime moment(TDateTime::EncodeDate(2024, 3, 5).Value() +
                           TDateTime::EncodeTime(9, 7, 3, 0).Value());
    const struct {
        const char* zone;
        const char* text;
    } cases[] = {{"Asia/Tokyo", "Tue, 05 Mar 2024 09:07:03 +0900"},
                 {"UTC", "Tue, 05 Mar 2024 09:07:03 +0000"},
                 {"America/St_Johns", "Tue, 05 Mar 2024 09:07:03 -0330"}};
    for (const auto& c : cases) {
        TzGuard tz(c.zone);
        EXPECT_EQ(FormatOutlookDate(moment), QString::fromLatin1(c.text)) << c.zone;
    }
    TzGuard tz("Asia/Tokyo");
    EXPECT_EQ(FormatOutlookDate(TDateTime::EncodeDate(1999, 12, 26)),
              QStringLiteral("Sun, 26 Dec 1999 00:00:00 +0900"));
    // Day 0 is 30 December 1899. In a negative value the whole part counts days back while the
    // fraction still counts forward from midnight: -1 gives 29 December and .25 gives 06:00. Plain
    // arithmetic would end a day earlier, at 18:00.
    EXPECT_EQ(FormatOutlookDate(TDateTime(-1.25)), QStringLiteral("Fri, 29 Dec 1899 06:00:00 +0900"));
    // Values no calendar date stands for.
    for (double bad : {1e300, -1e300, std::nan(""), 2958466.0, -693594.0})
        EXPECT_EQ(FormatOutlookDate(TDateTime(bad)), QString()) << bad;
}

TEST(OutlookDataFileSource, FoldersOfARealDataFile) {
    // scoped is declared before the connection, so it is destroyed after it and the server stays
    // in place as long as the connection lives.
    TScopedServer scoped(
        std::make_shared<Pff::TPffServer>(QStringList{QStringLiteral(KELTRA_CORPUS "/pst/dist-list.pst")}));
    TOutlook outlook;
    TOutlookParser contacts(&outlook, QStringLiteral("\\Personal Folders\\Contacts"));
    EXPECT_EQ(contacts.GetCount(), 0);
    EXPECT_THROW(contacts.CreateMail(0, QString()), EArgumentException);
    TOutlookParser inbox(&outlook, QStringLiteral("Personal Folders\\Inbox"));
    EXPECT_EQ(inbox.GetCount(), 0);

    // The data file holds no mails; its contacts are read through the same item properties.
    TOutlookMail contact(
        outlook.FindFolder(QStringLiteral("Personal Folders\\Contacts"))->GetItems()->GetItem(1));
    // The item was fetched as number 1, because Outlook's collections count from 1 while
    // CreateMail counts from 0. TOutlookMail does not check the kind of item, so a contact yields
    // the full set of keys.
    const THeaderMap map = contact.GetHeaderMap();
    EXPECT_EQ(map.size(), 11u);
    EXPECT_EQ(map.at(QStringLiteral("SUBJECT:")), QStringList{QStringLiteral("contact name 1")});
    TOutlookParser missing(&outlook, QStringLiteral("Personal Folders\\Nowhere"));
    EXPECT_EQ(missing.GetCount(), 0);
    outlook.Quit();
}

TEST(OutlookDataFileSource, APasswordProtectedFileFailsTheSource) {
    TScopedServer scoped(
        std::make_shared<Pff::TPffServer>(QStringList{QStringLiteral(KELTRA_CORPUS "/pst/passworded.pst")}));
    TOutlook outlook;
    // The data file is opened while the source is built, so the error comes from the constructor.
    // Only the word for password is looked for, which leaves the rest of the message free to
    // change.
    try {
        TOutlookParser source(&outlook, QStringLiteral("Personal Folders\\Inbox"));
        FAIL();
    } catch (const Outlook::TOutlookException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("パスワード"))) << e.what();
    }
}

TEST(OutlookDataFileSource, ASentMailWithAnAttachmentFromARealDataFile) {
    TzGuard tz("Asia/Tokyo");
    TScopedServer scoped(
        std::make_shared<Pff::TPffServer>(QStringList{QStringLiteral(KELTRA_CORPUS "/pst/sample1.pst")}));
    TOutlook outlook;
    // The store has no display name of its own: it is named after its file.
    TOutlookParser source(&outlook, QStringLiteral("sample1\\Sample1"));
    // Stops the test here if the mail was not found, since CreateMail would then raise on index 0.
    ASSERT_EQ(source.GetCount(), 1);
    QTemporaryDir dir;
    auto mail = source.CreateMail(0, dir.path());
    const THeaderMap map = mail->GetHeaderMap();
    EXPECT_EQ(map.at(QStringLiteral("SUBJECT:")), QStringList{QStringLiteral("Here is a sample message")});
    EXPECT_EQ(map.at(QStringLiteral("FROM:")),
              QStringList{QStringLiteral("Terry Mahaffey <terrymah@microsoft.com>")});
    EXPECT_EQ(map.at(QStringLiteral("DATE:")),
              QStringList{QStringLiteral("Tue, 16 Mar 2010 02:12:05 +0900")});
    // The received time is local like the date above, but it is written without an offset. Both
    // rest on the zone set at the top.
    EXPECT_EQ(map.at(QStringLiteral("X-RECEIVEDTIME:")), QStringList{QStringLiteral("2010/03/16 02:12:07")});
    // value(0) returns an empty string for an empty list, so a missing body shows up as a failed
    // comparison and not as an access beyond the end.
    EXPECT_EQ(mail->GetBody().value(0),
              QStringLiteral("With a sample attachment. It’s my daughter and our puppy. Aren’t they cute?"));

    EXPECT_EQ(mail->GetAttachedFileNames(), QStringList{QStringLiteral("leah_thumper.jpg")});
    ASSERT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("leah_thumper.jpg")});
    // The whole picture: a sound JPEG whose end marker is its last two bytes.
    const QByteArray saved = ReadFile(dir.filePath(QStringLiteral("leah_thumper.jpg")));
    // The size is compared ahead of the hash because it says more when it fails: a file cut short
    // shows by how much, while a wrong hash says only that something differs.
    EXPECT_EQ(saved.size(), 93142);
    EXPECT_EQ(QCryptographicHash::hash(saved, QCryptographicHash::Sha256).toHex(),
              "6cbde5154184f68a2ccefbe1a2d5520efd473576dc60e13665f5706080548f8e");
    outlook.Quit();
}
