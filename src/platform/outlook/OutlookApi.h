#pragma once
// The mail program's automation object model, as far as the Outlook mail source uses it: the
// application, its "MAPI" namespace, folders, items, recipients and attachments. Objects are shared
// references; a copy refers to the same object. Collections count from 1, as automation ones do.
// A server behind it (Outlook data files, or an in-memory store in tests) is registered per process.
#include "DateTime.h"
#include "Exceptions.h"

#include <QString>

#include <memory>

// An automation failure of any kind.
KELTRA_EXCEPTION_CLASS(EOleError, Exception);
// The object system failed: no such object running, the server cannot start or has gone.
KELTRA_EXCEPTION_CLASS(EOleSysError, EOleError);
// A member call failed inside the server (a property that cannot be read, a failed save).
KELTRA_EXCEPTION_CLASS(EOleException, EOleSysError);

namespace OutlookApi {

// Item kinds of a folder's DefaultItemType.
enum OlItemType {
    olMailItem = 0,
    olAppointmentItem = 1,
    olContactItem = 2,
    olTaskItem = 3,
    olJournalItem = 4,
    olNoteItem = 5,
    olPostItem = 6,
    olDistributionListItem = 7
};

// Kinds of GetDefaultFolder.
enum OlDefaultFolders {
    olFolderDeletedItems = 3,
    olFolderOutbox = 4,
    olFolderSentMail = 5,
    olFolderInbox = 6,
    olFolderCalendar = 9,
    olFolderContacts = 10,
    olFolderDrafts = 16
};

// The date a date property reads as when the item has none (4501-01-01).
inline constexpr double NoDate = 949998.0;

template <class T> class Collection {
public:
    virtual ~Collection() = default;
    virtual int Count() = 0;
    // 1 to Count(); anything else raises EOleException.
    virtual std::shared_ptr<T> Item(int index) = 0;
};

class Recipient {
public:
    virtual ~Recipient() = default;
    virtual QString Name() = 0;
    virtual QString Address() = 0;
};

class Attachment {
public:
    virtual ~Attachment() = default;
    virtual QString FileName() = 0;
    // Writes the attachment's content to the file `path`, replacing its content when it exists.
    virtual void SaveAsFile(const QString& path) = 0;
};

using Recipients = Collection<Recipient>;
using Attachments = Collection<Attachment>;

class MailItem {
public:
    virtual ~MailItem() = default;
    virtual QString EntryID() = 0;
    virtual QString Subject() = 0;
    virtual QString Body() = 0;
    virtual std::shared_ptr<MailItem> Reply() = 0;
    virtual QString SenderName() = 0;
    virtual QString SenderEmailAddress() = 0;
    virtual TDateTime SentOn() = 0;
    virtual TDateTime ReceivedTime() = 0;
    virtual QString ReplyRecipientNames() = 0;
    virtual std::shared_ptr<Recipients> GetRecipients() = 0;
    // Display names of the recipients of each kind, separated by "; ".
    virtual QString To() = 0;
    virtual QString CC() = 0;
    virtual QString BCC() = 0;
    virtual int Importance() = 0;
    virtual int Sensitivity() = 0;
    virtual std::shared_ptr<Attachments> GetAttachments() = 0;
};

using Items = Collection<MailItem>;
class Folder;
using Folders = Collection<Folder>;

class Folder {
public:
    virtual ~Folder() = default;
    virtual QString Name() = 0;
    virtual std::shared_ptr<Folders> GetFolders() = 0;
    virtual std::shared_ptr<Items> GetItems() = 0;
    virtual int DefaultItemType() = 0;
    virtual void Display() = 0;
};

class NameSpace {
public:
    virtual ~NameSpace() = default;
    virtual std::shared_ptr<Folders> GetFolders() = 0;
    virtual std::shared_ptr<Folder> GetDefaultFolder(int kind) = 0;
    virtual void Logoff() = 0;
};

class Application {
public:
    virtual ~Application() = default;
    virtual std::shared_ptr<NameSpace> GetNamespace(const QString& type) = 0;
    virtual std::shared_ptr<NameSpace> Session() = 0;
    virtual void Quit() = 0;
};

// What answers for "Outlook.Application".
class Server {
public:
    virtual ~Server() = default;
    // The running application; EOleSysError when none runs.
    virtual std::shared_ptr<Application> GetActiveObject() = 0;
    // The running application, or a new one started now.
    virtual std::shared_ptr<Application> CreateObject() = 0;
};

// Installs the server of the process and returns the previous one. Until one is installed, the
// server over Outlook data files answers.
std::shared_ptr<Server> SetServer(std::shared_ptr<Server> server);
std::shared_ptr<Server> CurrentServer();

// The object of a class name; only "Outlook.Application" is known, others raise EOleSysError.
std::shared_ptr<Application> GetActiveOleObject(const QString& className);
std::shared_ptr<Application> CreateOleObject(const QString& className);

} // namespace OutlookApi
