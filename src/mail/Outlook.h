#pragma once
// The object layer over the mail program's automation model that the rest of the system uses: the
// application with its "MAPI" namespace and folder tree (TOutlook), and thin wrappers of folders,
// item collections, mail items, recipients and attachments. Wrappers are made lazily and kept,
// since every automation call is slow.
#include "EMail.h"
#include "Exceptions.h"
#include "OutlookApi.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace Outlook {

KELTRA_EXCEPTION_CLASS(TOutlookException, Exception);

class TRecipient {
public:
    explicit TRecipient(std::shared_ptr<OutlookApi::Recipient> recipient)
        : recipient_(std::move(recipient)) {}
    virtual ~TRecipient() = default;
    QString GetAddress() const;
    QString GetName() const;

private:
    std::shared_ptr<OutlookApi::Recipient> recipient_;
};

class TAttachment {
public:
    explicit TAttachment(std::shared_ptr<OutlookApi::Attachment> attachment)
        : attachment_(std::move(attachment)) {}
    virtual ~TAttachment() = default;
    QString GetFileName() const;
    void SaveAsFile(const QString& path) const;

private:
    std::shared_ptr<OutlookApi::Attachment> attachment_;
};

// A value: copies refer to the same item; each copy builds its recipient lists at most once.
class TMailItem {
public:
    explicit TMailItem(std::shared_ptr<OutlookApi::MailItem> item) : item_(std::move(item)) {}
    virtual ~TMailItem() = default;

    QString GetEntryID() const;
    QString GetSubject() const;
    QString GetBody() const;
    TMailItem Reply() const;
    // The sender, or the first recipient of a reply when the sender cannot be read; never fails.
    QString GetSenderName() const;
    QString GetSenderEmailAddress() const;
    // The sender's name and address as one mailbox text.
    QString GetFrom() const;
    TDateTime GetSentOn() const;
    TDateTime GetReceivedTime() const;
    QString GetReplyRecipientNames() const;
    QList<TRecipient> GetRecipients() const;
    TMailAddressPairDynArray GetTo();
    TMailAddressPairDynArray GetCc();
    TMailAddressPairDynArray GetBcc();
    // "Low", "Normal", "High", or empty.
    QString GetImportance() const;
    // "Personal", "Private", "Company-Confidential", or empty.
    QString GetSensitivity() const;
    QList<TAttachment> GetAttachments() const;

private:
    void LoadRecipients();

    std::shared_ptr<OutlookApi::MailItem> item_;
    bool recipientsLoaded_ = false;
    std::array<TMailAddressPairDynArray, 3> recipients_; // To, CC, BCC
};

class TMessages {
public:
    explicit TMessages(std::shared_ptr<OutlookApi::Items> items) : items_(std::move(items)) {}
    virtual ~TMessages() = default;
    int GetCount() const;
    // index counts from 0.
    TMailItem GetItem(int index) const;

private:
    std::shared_ptr<OutlookApi::Items> items_;
};

// Owned by its parent; pointers handed out stay valid until the parent clears or is destroyed.
class TFolder {
public:
    explicit TFolder(std::shared_ptr<OutlookApi::Folder> folder);
    virtual ~TFolder();
    virtual QString GetName();
    // Loads the sub-folders when the list is empty (so a folder without any asks again each time).
    virtual QList<TFolder*> GetFolders();
    virtual void LoadFolders();
    virtual void ClearFolders();
    TMessages* GetItems();
    // 0: a folder of mail items.
    int GetDefaultItemType();

private:
    std::shared_ptr<OutlookApi::Folder> folder_;
    std::unique_ptr<TMessages> items_;
    std::vector<std::unique_ptr<TFolder>> folders_;
};

} // namespace Outlook

class TOutlook {
public:
    TOutlook();
    // Over an application that is already running.
    explicit TOutlook(std::shared_ptr<OutlookApi::Application> application);
    virtual ~TOutlook();
    TOutlook(const TOutlook&) = delete;
    TOutlook& operator=(const TOutlook&) = delete;

    // The running application, not yet connected; none when no application runs.
    static std::unique_ptr<TOutlook> Attach();

    // Starts the application when none was attached and opens its "MAPI" namespace; does nothing
    // once connected or quit. Raises Outlook::TOutlookException when that fails.
    void Connect();
    // Logs off and ends the application; the instance is then only fit for destruction.
    void Quit();

    QList<Outlook::TFolder*> GetFolders();
    void LoadFolders();
    void ClearFolders();
    void ShowDefaultFolder(int kind);
    // The folder of a path of names separated by "\" (empty parts ignored, names matched exactly,
    // the first of equal names winning); none when a part names no folder.
    Outlook::TFolder* FindFolder(const QString& path);
    bool FolderExists(const QString& path);

private:
    // An automation reference: Null until set, Empty once cleared.
    template <class T> struct TRef {
        enum class State { Null, Set, Empty };
        State state = State::Null;
        std::shared_ptr<T> object;
        bool IsNull() const { return state == State::Null; }
        void Set(std::shared_ptr<T> value) {
            object = std::move(value);
            state = State::Set;
        }
        void Clear() {
            object.reset();
            state = State::Empty;
        }
    };

    TRef<OutlookApi::Application> application_;
    TRef<OutlookApi::NameSpace> namespace_;
    std::vector<std::unique_ptr<Outlook::TFolder>> folders_;
    // Whether the application was already running when this instance took it over.
    bool attached_ = false;
};
