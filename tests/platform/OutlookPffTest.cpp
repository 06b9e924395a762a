/*
 * Opens real PST files through the Outlook-like object model and checks what its folders and items
 * report, then how bad files are refused and how the server starts and ends. Control runs from a
 * TPffServer, given files or folders, to an Application, its MAPI namespace, the stores and their
 * folders and items. Collections in this model count from 1. The last test swaps in an in-memory
 * server to check the lookup by class name without a data file.
 */
#include "MemoryOutlook.h"
#include "PffOutlook.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace OutlookApi;

namespace {

const QString PstDir = QStringLiteral(KELTRA_CORPUS "/pst");

// Finds a direct subfolder by exact name and returns the first match, or null if there is none.
// Subfolders further down are not searched.
std::shared_ptr<Folder> Child(const std::shared_ptr<Folder>& parent, const QString& name) {
    auto folders = parent->GetFolders();
    // Item counts from 1, so the loop runs up to and including Count.
    for (int i = 1; i <= folders->Count(); ++i)
        if (folders->Item(i)->Name() == name)
            return folders->Item(i);
    return nullptr;
}

// The server is a local that is gone on return, so the tests rely on the Application, and the
// objects reached through it, working without it. An exception from opening a file passes straight
// to the caller.
std::shared_ptr<Application> Start(const QStringList& locations) {
    Pff::TPffServer server(locations);
    return server.CreateObject();
}

} // namespace

TEST(PffOutlook, ListsTheStoreAndItsFoldersWithTheirItemTypes) {
    auto app = Start({PstDir + QStringLiteral("/dist-list.pst")});
    auto stores = app->GetNamespace(QStringLiteral("MAPI"))->GetFolders();
    ASSERT_EQ(stores->Count(), 1);
    auto store = stores->Item(1);
    EXPECT_EQ(store->Name(), QStringLiteral("Personal Folders"));
    EXPECT_EQ(store->DefaultItemType(), olMailItem);

    QStringList names;
    auto folders = store->GetFolders();
    for (int i = 1; i <= folders->Count(); ++i)
        names << folders->Item(i)->Name();
    // Looks for each name instead of comparing whole lists, so the order of the folders and extra
    // ones don't matter.
    for (const char* expected : {"Deleted Items", "Inbox", "Outbox", "Sent Items", "Calendar", "Contacts",
                                 "Journal", "Notes", "Tasks", "Drafts", "Junk E-mail"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << expected;

    // The type belongs to the folder, not to what lies in it: Deleted Items can hold anything but
    // reports mail.
    const struct {
        const char* name;
        int type;
    } types[] = {{"Inbox", olMailItem},       {"Drafts", olMailItem},       {"Calendar", olAppointmentItem},
                 {"Contacts", olContactItem}, {"Tasks", olTaskItem},        {"Journal", olJournalItem},
                 {"Notes", olNoteItem},       {"Deleted Items", olMailItem}};
    for (const auto& t : types) {
        auto folder = Child(store, QString::fromLatin1(t.name));
        ASSERT_TRUE(folder) << t.name;
        EXPECT_EQ(folder->DefaultItemType(), t.type) << t.name;
    }

    auto contacts = Child(store, QStringLiteral("Contacts"))->GetItems();
    ASSERT_EQ(contacts->Count(), 2);
    EXPECT_EQ(contacts->Item(1)->Subject(), QStringLiteral("test dist list"));
    EXPECT_EQ(contacts->Item(2)->Subject(), QStringLiteral("contact name 1"));
    // With two items, 3 is just past the end and 0 just before the start; both must throw, not
    // return null.
    EXPECT_THROW(contacts->Item(3), EOleException);
    EXPECT_THROW(contacts->Item(0), EOleException);

    // Mail properties of a contact read as what it holds, and as empty where it holds nothing.
    auto item = contacts->Item(2);
    EXPECT_EQ(item->SenderName(), QStringLiteral("Unknown"));
    EXPECT_EQ(item->SentOn().ToQDate().year(), 2014);
    EXPECT_EQ(item->ReplyRecipientNames(), QString());
    EXPECT_EQ(item->GetRecipients()->Count(), 0);
    EXPECT_EQ(item->Importance(), 1);
    EXPECT_EQ(item->GetAttachments()->Count(), 0);
    EXPECT_EQ(item->EntryID().size(), 48);
    EXPECT_EQ(Child(store, QStringLiteral("Calendar"))->GetItems()->Item(1)->Subject(),
              QStringLiteral("Test appointment"));

    // Reaches the folder by its role, not by its name, and must arrive at the same Inbox.
    auto inbox = app->GetNamespace(QStringLiteral("MAPI"))->GetDefaultFolder(olFolderInbox);
    EXPECT_EQ(inbox->Name(), QStringLiteral("Inbox"));
    EXPECT_NO_THROW(inbox->Display());
    EXPECT_THROW(app->GetNamespace(QStringLiteral("OTHER")), EOleException);
}

// Uses try and catch, not EXPECT_THROW, because the text is checked too: it has to name the file
// and say in Japanese that it is protected by a password.
TEST(PffOutlook, RefusesAPasswordProtectedFileWithAClearMessage) {
    try {
        Start({PstDir + QStringLiteral("/passworded.pst")});
        FAIL() << "opened a protected file";
    } catch (const EOleSysError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("passworded.pst")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("パスワードで保護されている")));
    }
}

TEST(PffOutlook, ReportsMissingDamagedAndNonDataFiles) {
    QTemporaryDir dir;
    try {
        // The folder must still be empty here: the message looked for says that nothing was found.
        // The broken file is written only afterwards.
        Start({dir.path()});
        FAIL();
    } catch (const EOleSysError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("見つかりません"))) << e.what();
    }
    // "!BDN" is the signature a PST file starts with, so the file looks right at first and the
    // damage lies in what follows. The error must name the file, since a folder may hold several.
    WriteBytes(dir.filePath(QStringLiteral("broken.pst")), QByteArray("!BDN") + QByteArray(600, 'x'));
    try {
        Start({dir.path()});
        FAIL();
    } catch (const EOleSysError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("broken.pst"))) << e.what();
    }
}

// Gives the server a folder instead of a file. Two copies of one PST must show up as two stores,
// the ending matching in capitals too, while notes.txt is passed over.
TEST(PffOutlook, AFolderLocationTakesItsDataFilesAndQuitEndsEveryObject) {
    QTemporaryDir dir;
    ASSERT_TRUE(
        QFile::copy(PstDir + QStringLiteral("/dist-list.pst"), dir.filePath(QStringLiteral("b.PST"))));
    ASSERT_TRUE(
        QFile::copy(PstDir + QStringLiteral("/dist-list.pst"), dir.filePath(QStringLiteral("a.pst"))));
    WriteBytes(dir.filePath(QStringLiteral("notes.txt")), "x");

    Pff::TPffServer server({dir.path()});
    // Asking for the active object never starts one: before CreateObject it throws.
    EXPECT_THROW(server.GetActiveObject(), EOleSysError);
    auto app = server.CreateObject();
    EXPECT_EQ(server.GetActiveObject(), app);
    // A second CreateObject hands back the running application, not a new one.
    EXPECT_EQ(server.CreateObject(), app);
    auto stores = app->GetNamespace(QStringLiteral("MAPI"))->GetFolders();
    ASSERT_EQ(stores->Count(), 2);
    // Taken before Quit on purpose: the checks below need objects that are still held when the
    // application ends.
    auto inbox = Child(stores->Item(1), QStringLiteral("Inbox"));
    ASSERT_TRUE(inbox);

    app->Session()->Logoff();
    app->Quit();
    // Holding a shared_ptr keeps the object in memory but not usable: after Quit its calls throw.
    EXPECT_THROW(inbox->Name(), EOleSysError);
    EXPECT_THROW(stores->Count(), EOleSysError);
    EXPECT_THROW(server.GetActiveObject(), EOleSysError);
    // Starting again opens the files anew.
    EXPECT_EQ(server.CreateObject()->GetNamespace(QStringLiteral("MAPI"))->GetFolders()->Count(), 2);
}

// The scoped server answers the global functions while it is in scope. The order matters: the
// active object is asked for before anything has started, and a class name other than Outlook's is
// refused.
TEST(OutlookServer, ClassNamesAndTheInstalledServer) {
    auto memory = std::make_shared<Memory::TMemServer>();
    Memory::TScopedServer scoped(memory);
    EXPECT_THROW(GetActiveOleObject(QStringLiteral("Outlook.Application")), EOleSysError);
    EXPECT_THROW(CreateOleObject(QStringLiteral("Word.Application")), EOleSysError);
    auto app = CreateOleObject(QStringLiteral("Outlook.Application"));
    EXPECT_EQ(GetActiveOleObject(QStringLiteral("Outlook.Application")), app);
    // One start in all: neither the refused calls nor the second lookup counts as one.
    EXPECT_EQ(memory->started, 1);
}
