/*
 * Runs TOutlook and its folder, item and recipient wrappers against a server held in memory, then
 * against one that reads real data files. TOutlook takes no server argument, so each test needs a
 * TScopedServer in place before it makes one. The fixture's tests reach the store tree through
 * TOutlook and then compare the server's call counts and its running, started and quit values,
 * which shows both the result and how often the server was asked. FailOn plants a failure under a
 * member's name and Heal lifts it, so one step can break while the others go on working.
 */
#include "Outlook.h"
#include "EMailAddress.h"
#include "MemoryOutlook.h"
#include "PffOutlook.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>

// It stands in the global namespace because that is where QString lives: gtest finds PrintTo by
// argument-dependent lookup, which would not look into the unnamed namespace below.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace OutlookApi;
using namespace OutlookApi::Memory;

namespace {

class OutlookTest : public ::testing::Test {
protected:
    // The tree holds the cases the tests depend on: two stores that each have an Inbox, two
    // folders named Dup that differ only in item type, and a Calendar that is not entered in
    // defaultFolders. Changing the number of stores breaks the folder count in the connect test.
    OutlookTest() : server(std::make_shared<TMemServer>()), scoped(server) {
        store = server->nameSpace->AddStore(QStringLiteral("Personal"));
        inbox = store->AddFolder(QStringLiteral("Inbox"));
        work = inbox->AddFolder(QStringLiteral("Work"));
        store->AddFolder(QStringLiteral("Calendar"), olAppointmentItem);
        store->AddFolder(QStringLiteral("Dup"), olContactItem);
        store->AddFolder(QStringLiteral("Dup"), olMailItem);
        server->nameSpace->AddStore(QStringLiteral("Archive"))->AddFolder(QStringLiteral("Inbox"));
        server->nameSpace->defaultFolders.insert(olFolderInbox, inbox);
    }

    // Members are built in this order, so server exists when scoped takes it, and scoped is
    // destroyed before the test's own pointer to the server.
    std::shared_ptr<TMemServer> server;
    TScopedServer scoped;
    std::shared_ptr<TMemFolder> store, inbox, work;
};

} // namespace

TEST_F(OutlookTest, AttachFindsOnlyARunningApplication) {
    // No application is running yet, and that gives null rather than an exception. The failure
    // planted next is of another kind, and it has to come out as an exception so that the two
    // cases stay apart.
    EXPECT_EQ(TOutlook::Attach(), nullptr);

    server->FailOn(QStringLiteral("GetActiveObject"), FailKind::Other, QStringLiteral("other"));
    EXPECT_THROW(TOutlook::Attach(), Exception);
    server->Heal(QStringLiteral("GetActiveObject"));

    server->running = true;
    auto outlook = TOutlook::Attach();
    ASSERT_NE(outlook, nullptr);
    // Attach takes hold of the application only. The namespace is fetched by the first folder
    // request, and the second request reuses it, so the count goes from 0 to 1 and stays there.
    EXPECT_EQ(server->application->Calls(QStringLiteral("GetNamespace")), 0);
    EXPECT_TRUE(outlook->FolderExists(QStringLiteral("Personal\\Inbox")));
    EXPECT_TRUE(outlook->FolderExists(QStringLiteral("Archive")));
    EXPECT_EQ(server->application->Calls(QStringLiteral("GetNamespace")), 1);
    EXPECT_EQ(server->started, 0);
}

TEST_F(OutlookTest, ConnectStartsTheApplicationOnceAndQuitEndsIt) {
    {
        TOutlook outlook;
        outlook.Connect();
        outlook.Connect();
        // The second Connect finds the connection made and asks the server for nothing.
        EXPECT_EQ(server->started, 1);
        EXPECT_EQ(server->application->Calls(QStringLiteral("GetNamespace")), 1);
        EXPECT_EQ(outlook.GetFolders().size(), 2);
    }
    // Destroying a connection leaves the application running.
    EXPECT_TRUE(server->running);
    EXPECT_EQ(server->quit, 0);

    // The application started in the block above is still running, so this object joins it:
    // started remains 1 to the end. GetFolders connects by itself, without a call to Connect, and
    // Quit ends the application although this object did not start it.
    TOutlook outlook;
    outlook.GetFolders();
    outlook.Quit();
    EXPECT_EQ(server->nameSpace->Calls(QStringLiteral("Logoff")), 2); // the namespace's and the session's
    EXPECT_EQ(server->application->Calls(QStringLiteral("Session")), 1);
    EXPECT_EQ(server->quit, 1);
    EXPECT_FALSE(server->running);
    // Once quit, connecting does nothing more.
    outlook.Connect();
    // One call came from the object in the block and one from this object. A third would mean that
    // Connect had opened a new session after Quit.
    EXPECT_EQ(server->application->Calls(QStringLiteral("GetNamespace")), 2);
    EXPECT_EQ(server->started, 1);
}

TEST_F(OutlookTest, AStartFailureRaisesTheStartMessage) {
    server->FailOn(QStringLiteral("CreateObject"), FailKind::System,
                   QStringLiteral("サーバーが見つかりません"));
    TOutlook outlook;
    try {
        outlook.Connect();
        FAIL();
    } catch (const Outlook::TOutlookException& e) {
        // The message is a fixed first line, a line break and then the text the system gave for
        // the failure.
        EXPECT_EQ(e.Message(), QStringLiteral("Outlookの起動に失敗しました。\nサーバーが見つかりません"));
    }
    // Nothing was started, so there is nothing to quit.
    EXPECT_EQ(server->quit, 0);
}

TEST_F(OutlookTest, ANamespaceFailureQuitsAnApplicationThisInstanceStarted) {
    // Here the start itself works and the step after it fails. The instance must then end the
    // application it has just started, or it would be left running with no owner.
    server->application->FailOn(QStringLiteral("GetNamespace"));
    TOutlook outlook;
    EXPECT_THROW(outlook.Connect(), Outlook::TOutlookException);
    EXPECT_EQ(server->quit, 1);
    EXPECT_FALSE(server->running);
}

TEST_F(OutlookTest, ANamespaceFailureLeavesTheUsersRunningApplicationAlone) {
    // The same failure as in the test before, but the application was already running and was only
    // attached to. Cleaning up after the failure must not close it.
    server->running = true;
    server->application->FailOn(QStringLiteral("GetNamespace"));
    auto outlook = TOutlook::Attach();
    ASSERT_NE(outlook, nullptr);
    try {
        outlook->Connect();
        FAIL();
    } catch (const Outlook::TOutlookException& e) {
        // FailOn was given no text here, so only the fixed first line is compared.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Outlookの起動に失敗しました。\n")));
    }
    EXPECT_EQ(server->quit, 0);
    EXPECT_TRUE(server->running);
    EXPECT_EQ(server->application->Calls(QStringLiteral("Quit")), 0);
}

TEST_F(OutlookTest, FindFolderFollowsThePathExactly) {
    TOutlook outlook;
    // A path is split at backslashes and empty parts are dropped, so "\\Personal\\Inbox\\" is read
    // as Personal, then Inbox, and a path of backslashes alone finds nothing. Each part must equal
    // a folder name in full and in case. Of the two folders named Dup the one added first is
    // found, which the contact item type proves.
    const struct {
        const char* path;
        const char* found; // name of the folder found, null for none
        int type;
    } cases[] = {
        {"", nullptr, 0},
        {"\\", nullptr, 0},
        {"\\\\\\", nullptr, 0},
        {"Personal", "Personal", olMailItem},
        {"Personal\\Inbox", "Inbox", olMailItem},
        {"\\Personal\\Inbox\\", "Inbox", olMailItem},
        {"Personal\\\\Inbox\\Work", "Work", olMailItem},
        {"personal\\Inbox", nullptr, 0},
        {"Personal\\inbox", nullptr, 0},
        {"Personal\\Inbo", nullptr, 0},
        {"Personal\\Missing", nullptr, 0},
        {"Personal\\Inbox\\Work\\Deeper", nullptr, 0},
        {"Personal\\Calendar", "Calendar", olAppointmentItem},
        {"Personal\\Dup", "Dup", olContactItem},
        {"Archive\\Inbox", "Inbox", olMailItem},
    };
    for (const auto& c : cases) {
        Outlook::TFolder* folder = outlook.FindFolder(QString::fromUtf8(c.path));
        if (!c.found) {
            EXPECT_EQ(folder, nullptr) << c.path;
            EXPECT_FALSE(outlook.FolderExists(QString::fromUtf8(c.path))) << c.path;
            continue;
        }
        ASSERT_NE(folder, nullptr) << c.path;
        EXPECT_EQ(folder->GetName(), QString::fromUtf8(c.found)) << c.path;
        EXPECT_EQ(folder->GetDefaultItemType(), c.type) << c.path;
    }
}

TEST_F(OutlookTest, FoldersAndItemsAreWrappedOnceAndKept) {
    TOutlook outlook;
    Outlook::TFolder* found = outlook.FindFolder(QStringLiteral("Personal\\Inbox"));
    ASSERT_NE(found, nullptr);
    // Equal pointers mean that the second search returned the same wrapper. The two counts below
    // show that each level was read from the server once for both searches.
    EXPECT_EQ(outlook.FindFolder(QStringLiteral("Personal\\Inbox")), found);
    EXPECT_EQ(store->Calls(QStringLiteral("Folders")), 1);
    EXPECT_EQ(server->nameSpace->Calls(QStringLiteral("Folders")), 1);

    // A folder without sub-folders asks again on every call.
    Outlook::TFolder* leaf = outlook.FindFolder(QStringLiteral("Personal\\Inbox\\Work"));
    EXPECT_TRUE(leaf->GetFolders().isEmpty());
    EXPECT_TRUE(leaf->GetFolders().isEmpty());
    // Both reads come from the two GetFolders calls. Finding Work reads the folder list of Inbox,
    // not that of Work itself.
    EXPECT_EQ(work->Calls(QStringLiteral("Folders")), 2);

    Outlook::TMessages* items = found->GetItems();
    EXPECT_EQ(found->GetItems(), items);
    EXPECT_EQ(inbox->Calls(QStringLiteral("Items")), 1);

    // Reloading the top level rebuilds the tree.
    outlook.LoadFolders();
    // The earlier count was 1, so LoadFolders reads the list again even though it is already held.
    // The test uses none of the folder or item pointers it took before this point.
    EXPECT_EQ(server->nameSpace->Calls(QStringLiteral("Folders")), 2);
}

TEST_F(OutlookTest, ShowDefaultFolderDisplaysTheInbox) {
    TOutlook outlook;
    outlook.ShowDefaultFolder(olFolderInbox);
    EXPECT_EQ(inbox->Calls(QStringLiteral("Display")), 1);
    // The store does have a Calendar folder, but the lookup goes by the default folder number, and
    // only olFolderInbox was registered.
    EXPECT_THROW(outlook.ShowDefaultFolder(olFolderCalendar), EOleException);
}

TEST_F(OutlookTest, MailItemPropertiesAndTheirTexts) {
    auto mail = inbox->AddMail(QStringLiteral("件名"));
    mail->entryId = QStringLiteral("00AB");
    mail->body = QStringLiteral("本文\r\n二行目");
    mail->senderName = QStringLiteral("山田 太郎");
    mail->senderEmailAddress = QStringLiteral("taro@example.jp");
    mail->sentOn = TDateTime::EncodeDate(2024, 3, 5);
    mail->replyRecipientNames = QStringLiteral("返信先");
    mail->AddAttachment(QStringLiteral("a.txt"), "A");

    TOutlook outlook;
    Outlook::TMessages* items = outlook.FindFolder(QStringLiteral("Personal\\Inbox"))->GetItems();
    ASSERT_EQ(items->GetCount(), 1);
    Outlook::TMailItem item = items->GetItem(0);
    EXPECT_EQ(item.GetEntryID(), QStringLiteral("00AB"));
    EXPECT_EQ(item.GetSubject(), QStringLiteral("件名"));
    EXPECT_EQ(item.GetBody(), QStringLiteral("本文\r\n二行目"));
    EXPECT_EQ(item.GetFrom(),
              TIdEMailAddressItem(QStringLiteral("山田 太郎"), QStringLiteral("taro@example.jp")).Text());
    EXPECT_TRUE(item.GetFrom().endsWith(QStringLiteral("<taro@example.jp>")));
    EXPECT_EQ(item.GetSentOn().Value(), TDateTime::EncodeDate(2024, 3, 5).Value());
    // The received time was never set on the mail, and it reads as NoDate instead of failing.
    EXPECT_EQ(item.GetReceivedTime().Value(), NoDate);
    EXPECT_EQ(item.GetReplyRecipientNames(), QStringLiteral("返信先"));
    ASSERT_EQ(item.GetAttachments().size(), 1);
    EXPECT_EQ(item.GetAttachments().first().GetFileName(), QStringLiteral("a.txt"));
    // Items are numbered from 0, so with one item in the folder index 1 is already past the end.
    EXPECT_THROW(items->GetItem(1), EOleException);

    // One number is put into both properties, whose ranges differ: 0 is an importance but gives no
    // sensitivity text, 3 is a sensitivity only, and 5 and -1 lie outside both. A number without a
    // text gives an empty string, not an exception.
    const struct {
        int value;
        const char* importance;
        const char* sensitivity;
    } levels[] = {{0, "Low", ""},
                  {1, "Normal", "Personal"},
                  {2, "High", "Private"},
                  {3, "", "Company-Confidential"},
                  {5, "", ""},
                  {-1, "", ""}};
    for (const auto& level : levels) {
        // The item was made before these changes and still shows them, since it reads the
        // properties from the mail at each call.
        mail->importance = level.value;
        mail->sensitivity = level.value;
        EXPECT_EQ(item.GetImportance(), QString::fromLatin1(level.importance)) << level.value;
        EXPECT_EQ(item.GetSensitivity(), QString::fromLatin1(level.sensitivity)) << level.value;
    }

    // Any other failing read reaches the caller.
    mail->FailOn(QStringLiteral("Subject"));
    EXPECT_THROW(item.GetSubject(), EOleException);
}

TEST_F(OutlookTest, SenderFallsBackToTheReplyAndNeverFails) {
    auto mail = inbox->AddMail();
    mail->senderName = QStringLiteral("Sender");
    mail->senderEmailAddress = QStringLiteral("sender@example.com");
    // With both sender properties failing, the getters turn to the mail's reply and take its first
    // recipient, as a reply is addressed to the sender. The second recipient is there to show that
    // it is not used.
    mail->FailOn(QStringLiteral("SenderName"));
    mail->FailOn(QStringLiteral("SenderEmailAddress"));
    mail->reply = std::make_shared<TMemMailItem>();
    mail->reply->AddRecipient(QStringLiteral("Replier"), QStringLiteral("replier@example.com"));
    mail->reply->AddRecipient(QStringLiteral("Second"), QStringLiteral("second@example.com"));
    Outlook::TMailItem item(mail);
    EXPECT_EQ(item.GetSenderName(), QStringLiteral("Replier"));
    EXPECT_EQ(item.GetSenderEmailAddress(), QStringLiteral("replier@example.com"));

    // A reply without recipients gives empty texts, and the sender text is the empty mailbox.
    mail->reply = std::make_shared<TMemMailItem>();
    EXPECT_EQ(item.GetSenderName(), QString());
    EXPECT_EQ(item.GetSenderEmailAddress(), QString());
    EXPECT_EQ(item.GetFrom(), QString());

    // The fallback can itself fail in two places, at making the reply and at counting its
    // recipients. Both give an empty text.
    mail->FailOn(QStringLiteral("Reply"));
    EXPECT_EQ(item.GetSenderName(), QString());
    mail->Heal(QStringLiteral("Reply"));
    mail->reply->recipients->FailOn(QStringLiteral("Count"));
    EXPECT_EQ(item.GetSenderEmailAddress(), QString());

    // An address without a name stands alone.
    mail->Heal(QStringLiteral("SenderEmailAddress"));
    // SenderName still fails, and so does the count of the reply's recipients, so the name is
    // empty while the address can be read again.
    EXPECT_EQ(item.GetFrom(), QStringLiteral("sender@example.com"));
}

TEST_F(OutlookTest, RecipientsAreDealtOutByNameInTheirOrder) {
    auto mail = inbox->AddMail();
    mail->AddRecipient(QStringLiteral("A"), QStringLiteral("a1@example.com"));
    mail->AddRecipient(QStringLiteral("B"), QStringLiteral("b@example.com"));
    mail->AddRecipient(QStringLiteral("A"), QStringLiteral("a2@example.com"));
    mail->AddRecipient(QStringLiteral("C"), QStringLiteral("c@example.com"), TMemMailItem::CcKind);
    mail->AddRecipient(QStringLiteral("Hidden"), QStringLiteral("h@example.com"), TMemMailItem::BccKind);
    mail->AddRecipient(QStringLiteral("Nobody"), QStringLiteral("n@example.com"));
    // Each name takes the next recipient of that name not yet taken. The To line uses up a1, b and
    // a2, so the A in the Cc line finds none left, C takes c, and Unknown matches nobody.
    mail->to = QStringLiteral("A; B; A");
    mail->cc = QStringLiteral("A; C; Unknown");

    Outlook::TMailItem item(mail);
    Outlook::TMailItem before = item; // a copy made before loading builds its own lists
    auto addresses = [](const TMailAddressPairDynArray& list) {
        QStringList out;
        for (const auto& pair : list)
            out << pair->GetAddress();
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(addresses(item.GetTo()), QStringLiteral("a1@example.com b@example.com a2@example.com"));
    EXPECT_EQ(addresses(item.GetCc()), QStringLiteral("c@example.com"));
    // Bcc is not simply what remains: Nobody is named in neither line and was not added as
    // BccKind, so it appears in none of the three lists, only in GetRecipients.
    EXPECT_EQ(addresses(item.GetBcc()), QStringLiteral("h@example.com"));
    // The first getter fills all three lists with a single read of the To property, so the later
    // getters add nothing to the count.
    EXPECT_EQ(mail->Calls(QStringLiteral("To")), 1);
    item.GetTo();
    item.GetCc();
    EXPECT_EQ(mail->Calls(QStringLiteral("To")), 1);
    // A copy made after loading brings the finished lists along, so it causes no further read,
    // unlike the copy named before.
    Outlook::TMailItem after = item;
    after.GetBcc();
    EXPECT_EQ(mail->Calls(QStringLiteral("To")), 1);
    before.GetTo();
    EXPECT_EQ(mail->Calls(QStringLiteral("To")), 2);

    QList<Outlook::TRecipient> recipients = item.GetRecipients();
    ASSERT_EQ(recipients.size(), 6);
    EXPECT_EQ(recipients[5].GetName(), QStringLiteral("Nobody"));
    EXPECT_EQ(recipients[5].GetAddress(), QStringLiteral("n@example.com"));
}

TEST(OutlookDataFile, TheFolderTreeOfARealDataFile) {
    // KELTRA_CORPUS must be a macro that gives a string literal, because it is joined to the file
    // name at compile time.
    TScopedServer scoped(
        std::make_shared<Pff::TPffServer>(QStringList{QStringLiteral(KELTRA_CORPUS "/pst/dist-list.pst")}));
    TOutlook outlook;
    QStringList names;
    for (Outlook::TFolder* store : outlook.GetFolders())
        for (Outlook::TFolder* folder : store->GetFolders())
            names << folder->GetName() + QLatin1Char('=') + QString::number(folder->GetDefaultItemType());
    // Each entry is the folder name, an equals sign and the default item type as a number, so one
    // text checks both. The joined list is printed on failure to show what the file really held.
    EXPECT_TRUE(names.contains(QStringLiteral("Inbox=0"))) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Calendar=1")));
    EXPECT_TRUE(names.contains(QStringLiteral("Contacts=2")));
    EXPECT_TRUE(names.contains(QStringLiteral("Tasks=3")));

    Outlook::TFolder* contacts = outlook.FindFolder(QStringLiteral("\\Personal Folders\\Contacts"));
    ASSERT_NE(contacts, nullptr);
    EXPECT_EQ(contacts->GetItems()->GetCount(), 2);
    EXPECT_EQ(contacts->GetItems()->GetItem(1).GetSubject(), QStringLiteral("contact name 1"));
    EXPECT_EQ(outlook.FindFolder(QStringLiteral("Personal Folders\\contacts")), nullptr);
    outlook.Quit();
}

TEST(OutlookDataFile, APasswordProtectedFileFailsTheStart) {
    TScopedServer scoped(
        std::make_shared<Pff::TPffServer>(QStringList{QStringLiteral(KELTRA_CORPUS "/pst/passworded.pst")}));
    TOutlook outlook;
    try {
        // This is the first call that needs the connection, so the failed start surfaces here as
        // an exception and is not reported as a missing folder. The message names the data file
        // without its directory.
        outlook.FolderExists(QStringLiteral("Personal Folders\\Inbox"));
        FAIL();
    } catch (const Outlook::TOutlookException& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Outlookの起動に失敗しました。\nOutlookのデータファイル「passworded.pst」は"
                                 "パスワードで保護されているため開けません。"));
    }
}
