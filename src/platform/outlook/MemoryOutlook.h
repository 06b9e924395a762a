#pragma once
// An in-memory Outlook for tests: folders, items, recipients and attachments built by the test, every
// member call counted, and any member made to fail on request.
#include "OutlookApi.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

namespace OutlookApi::Memory {

enum class FailKind {
    Automation, // EOleException, as a failing property or method
    System,     // EOleSysError, as a missing or unreachable server
    Other       // a plain Exception that is no automation error
};

class TMemObject {
public:
    virtual ~TMemObject() = default;
    // Makes every later call of the member raise.
    void FailOn(const QString& member, FailKind kind = FailKind::Automation,
                const QString& message = QStringLiteral("オートメーションエラー"));
    void Heal(const QString& member);
    // How often the member was called (failed calls included).
    int Calls(const QString& member) const;
    void ResetCalls();

protected:
    void Call(const QString& member);

private:
    struct Failure {
        FailKind kind;
        QString message;
    };
    QHash<QString, int> calls_;
    QHash<QString, Failure> failing_;
};

template <class T> class TMemCollection : public Collection<T>, public TMemObject {
public:
    int Count() override {
        Call(QStringLiteral("Count"));
        return int(list.size());
    }
    std::shared_ptr<T> Item(int index) override {
        Call(QStringLiteral("Item"));
        if (index < 1 || index > list.size())
            throw EOleException(QStringLiteral("配列の範囲外です: %1").arg(index));
        return list[index - 1];
    }
    QList<std::shared_ptr<T>> list;
};

class TMemRecipient : public Recipient, public TMemObject {
public:
    TMemRecipient(const QString& name, const QString& address) : name(name), address(address) {}
    QString Name() override;
    QString Address() override;
    QString name;
    QString address;
};

class TMemAttachment : public Attachment, public TMemObject {
public:
    TMemAttachment(const QString& fileName, const QByteArray& data) : fileName(fileName), data(data) {}
    QString FileName() override;
    void SaveAsFile(const QString& path) override;
    QString fileName;
    QByteArray data;
    QStringList savedTo;
};

class TMemMailItem : public MailItem, public TMemObject {
public:
    enum RecipientKind { ToKind = 1, CcKind = 2, BccKind = 3 };

    TMemMailItem();
    QString EntryID() override;
    QString Subject() override;
    QString Body() override;
    std::shared_ptr<MailItem> Reply() override;
    QString SenderName() override;
    QString SenderEmailAddress() override;
    TDateTime SentOn() override;
    TDateTime ReceivedTime() override;
    QString ReplyRecipientNames() override;
    std::shared_ptr<Recipients> GetRecipients() override;
    QString To() override;
    QString CC() override;
    QString BCC() override;
    int Importance() override;
    int Sensitivity() override;
    std::shared_ptr<Attachments> GetAttachments() override;

    // Appends a recipient and its name to the display text of its kind, as the mail program does.
    std::shared_ptr<TMemRecipient> AddRecipient(const QString& name, const QString& address,
                                                RecipientKind kind = ToKind);
    std::shared_ptr<TMemAttachment> AddAttachment(const QString& fileName, const QByteArray& data);

    QString entryId, subject, body, senderName, senderEmailAddress, replyRecipientNames;
    QString to, cc, bcc;
    TDateTime sentOn{NoDate};
    TDateTime receivedTime{NoDate};
    int importance = 1;
    int sensitivity = 0;
    std::shared_ptr<TMemCollection<Recipient>> recipients;
    std::shared_ptr<TMemCollection<Attachment>> attachments;
    // What Reply() answers; when none is set, a reply addressed to the sender is made.
    std::shared_ptr<TMemMailItem> reply;
};

class TMemFolder : public Folder, public TMemObject {
public:
    TMemFolder(const QString& name, int defaultItemType);
    QString Name() override;
    std::shared_ptr<Folders> GetFolders() override;
    std::shared_ptr<Items> GetItems() override;
    int DefaultItemType() override;
    void Display() override;

    std::shared_ptr<TMemFolder> AddFolder(const QString& name, int defaultItemType = olMailItem);
    std::shared_ptr<TMemMailItem> AddMail(const QString& subject = QString());

    QString name;
    int defaultItemType;
    std::shared_ptr<TMemCollection<Folder>> folders;
    std::shared_ptr<TMemCollection<MailItem>> items;
};

class TMemNameSpace : public NameSpace, public TMemObject {
public:
    TMemNameSpace();
    std::shared_ptr<Folders> GetFolders() override;
    std::shared_ptr<Folder> GetDefaultFolder(int kind) override;
    void Logoff() override;

    std::shared_ptr<TMemFolder> AddStore(const QString& name);

    std::shared_ptr<TMemCollection<Folder>> folders;
    QHash<int, std::shared_ptr<TMemFolder>> defaultFolders;
};

class TMemServer;

class TMemApplication : public Application, public TMemObject {
public:
    explicit TMemApplication(TMemServer* server) : server_(server) {}
    std::shared_ptr<NameSpace> GetNamespace(const QString& type) override;
    std::shared_ptr<NameSpace> Session() override;
    void Quit() override;

private:
    TMemServer* server_;
};

// The server: "running" tells whether GetActiveObject finds the application.
class TMemServer : public Server, public TMemObject {
public:
    TMemServer();
    std::shared_ptr<Application> GetActiveObject() override;
    std::shared_ptr<Application> CreateObject() override;

    bool running = false;
    int started = 0; // applications started by CreateObject
    int quit = 0;    // Quit calls that reached the application
    std::shared_ptr<TMemNameSpace> nameSpace;
    std::shared_ptr<TMemApplication> application;
};

// Installs a server for the lifetime of the guard and puts the previous one back afterwards.
class TScopedServer {
public:
    explicit TScopedServer(std::shared_ptr<Server> server) : previous_(SetServer(std::move(server))) {}
    ~TScopedServer() { SetServer(previous_); }
    TScopedServer(const TScopedServer&) = delete;
    TScopedServer& operator=(const TScopedServer&) = delete;

private:
    std::shared_ptr<Server> previous_;
};

} // namespace OutlookApi::Memory
