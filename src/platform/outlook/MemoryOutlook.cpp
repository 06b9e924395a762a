#include "MemoryOutlook.h"

#include <QFile>

namespace OutlookApi::Memory {

// The failure stays in force for each later call until Heal; setting it again for the same member
// replaces kind and message. The name must match the string the method passes to Call, such as
// "Recipients" for GetRecipients.
void TMemObject::FailOn(const QString& member, FailKind kind, const QString& message) {
    failing_.insert(member, Failure{kind, message});
}

void TMemObject::Heal(const QString& member) {
    failing_.remove(member);
}

// A member that was not called gives 0, and asking adds no entry.
int TMemObject::Calls(const QString& member) const {
    return calls_.value(member);
}

// Resets the counts only; failures that were set remain.
void TMemObject::ResetCalls() {
    calls_.clear();
}

void TMemObject::Call(const QString& member) {
    // Counted before the failure is looked up, so calls that throw are included.
    ++calls_[member];
    auto failure = failing_.constFind(member);
    if (failure == failing_.constEnd())
        return;
    switch (failure->kind) {
    case FailKind::Automation:
        throw EOleException(failure->message);
    case FailKind::System:
        throw EOleSysError(failure->message);
    case FailKind::Other:
        throw Exception(failure->message);
    }
}

QString TMemRecipient::Name() {
    Call(QStringLiteral("Name"));
    return name;
}

QString TMemRecipient::Address() {
    Call(QStringLiteral("Address"));
    return address;
}

QString TMemAttachment::FileName() {
    Call(QStringLiteral("FileName"));
    return fileName;
}

void TMemAttachment::SaveAsFile(const QString& path) {
    // A set failure is thrown before the file is opened, so a file already at that path keeps its
    // content.
    Call(QStringLiteral("SaveAsFile"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw EOleException(QStringLiteral("ファイルを保存できません: %1").arg(path));
    // Reached only after a complete write, so savedTo lists successful saves alone.
    savedTo.append(path);
}

TMemMailItem::TMemMailItem()
    : recipients(std::make_shared<TMemCollection<Recipient>>()),
      attachments(std::make_shared<TMemCollection<Attachment>>()) {}

QString TMemMailItem::EntryID() {
    Call(QStringLiteral("EntryID"));
    return entryId;
}

QString TMemMailItem::Subject() {
    Call(QStringLiteral("Subject"));
    return subject;
}

QString TMemMailItem::Body() {
    Call(QStringLiteral("Body"));
    return body;
}

std::shared_ptr<MailItem> TMemMailItem::Reply() {
    Call(QStringLiteral("Reply"));
    // A reply prepared beforehand is returned as the same object each time; without one, every
    // call makes a new item.
    if (reply)
        return reply;
    auto made = std::make_shared<TMemMailItem>();
    // Reads the sender fields directly, so a reply neither counts as a call to SenderName or
    // SenderEmailAddress nor meets a failure set on them.
    made->AddRecipient(senderName, senderEmailAddress);
    return made;
}

QString TMemMailItem::SenderName() {
    Call(QStringLiteral("SenderName"));
    return senderName;
}

QString TMemMailItem::SenderEmailAddress() {
    Call(QStringLiteral("SenderEmailAddress"));
    return senderEmailAddress;
}

TDateTime TMemMailItem::SentOn() {
    Call(QStringLiteral("SentOn"));
    return sentOn;
}

TDateTime TMemMailItem::ReceivedTime() {
    Call(QStringLiteral("ReceivedTime"));
    return receivedTime;
}

QString TMemMailItem::ReplyRecipientNames() {
    Call(QStringLiteral("ReplyRecipientNames"));
    return replyRecipientNames;
}

std::shared_ptr<Recipients> TMemMailItem::GetRecipients() {
    Call(QStringLiteral("Recipients"));
    // Hands out the item's own collection and not a copy, so recipients added later show up in it.
    return recipients;
}

QString TMemMailItem::To() {
    Call(QStringLiteral("To"));
    return to;
}

QString TMemMailItem::CC() {
    Call(QStringLiteral("CC"));
    return cc;
}

QString TMemMailItem::BCC() {
    Call(QStringLiteral("BCC"));
    return bcc;
}

int TMemMailItem::Importance() {
    Call(QStringLiteral("Importance"));
    return importance;
}

int TMemMailItem::Sensitivity() {
    Call(QStringLiteral("Sensitivity"));
    return sensitivity;
}

std::shared_ptr<Attachments> TMemMailItem::GetAttachments() {
    Call(QStringLiteral("Attachments"));
    return attachments;
}

std::shared_ptr<TMemRecipient> TMemMailItem::AddRecipient(const QString& name, const QString& address,
                                                          RecipientKind kind) {
    auto recipient = std::make_shared<TMemRecipient>(name, address);
    // Recipients of every kind go into this one list; the kind only decides which text line gets
    // the name.
    recipients->list.append(recipient);
    QString& text = kind == ToKind ? to : kind == CcKind ? cc : bcc;
    // Builds the line as names parted by "; ": adding A and then B to an empty line gives "A; B".
    // The address does not appear in it.
    text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + name;
    return recipient;
}

std::shared_ptr<TMemAttachment> TMemMailItem::AddAttachment(const QString& fileName, const QByteArray& data) {
    auto attachment = std::make_shared<TMemAttachment>(fileName, data);
    attachments->list.append(attachment);
    return attachment;
}

TMemFolder::TMemFolder(const QString& name, int defaultItemType)
    : name(name), defaultItemType(defaultItemType), folders(std::make_shared<TMemCollection<Folder>>()),
      items(std::make_shared<TMemCollection<MailItem>>()) {}

QString TMemFolder::Name() {
    Call(QStringLiteral("Name"));
    return name;
}

std::shared_ptr<Folders> TMemFolder::GetFolders() {
    Call(QStringLiteral("Folders"));
    return folders;
}

std::shared_ptr<Items> TMemFolder::GetItems() {
    Call(QStringLiteral("Items"));
    return items;
}

int TMemFolder::DefaultItemType() {
    Call(QStringLiteral("DefaultItemType"));
    return defaultItemType;
}

void TMemFolder::Display() {
    Call(QStringLiteral("Display"));
}

// Returns the new folder already hung into this one, so a tree can be built by chaining calls.
std::shared_ptr<TMemFolder> TMemFolder::AddFolder(const QString& folderName, int itemType) {
    auto folder = std::make_shared<TMemFolder>(folderName, itemType);
    folders->list.append(folder);
    return folder;
}

// Only the subject is set; the caller fills in the rest through the returned item, which the
// folder shares.
std::shared_ptr<TMemMailItem> TMemFolder::AddMail(const QString& subject) {
    auto item = std::make_shared<TMemMailItem>();
    item->subject = subject;
    items->list.append(item);
    return item;
}

TMemNameSpace::TMemNameSpace() : folders(std::make_shared<TMemCollection<Folder>>()) {}

std::shared_ptr<Folders> TMemNameSpace::GetFolders() {
    Call(QStringLiteral("Folders"));
    return folders;
}

std::shared_ptr<Folder> TMemNameSpace::GetDefaultFolder(int kind) {
    Call(QStringLiteral("GetDefaultFolder"));
    // A kind without an entry gives a null pointer, which is turned into an automation error here
    // so that callers never receive null.
    auto folder = defaultFolders.value(kind);
    if (!folder)
        throw EOleException(QStringLiteral("既定のフォルダがありません: %1").arg(kind));
    return folder;
}

void TMemNameSpace::Logoff() {
    Call(QStringLiteral("Logoff"));
}

std::shared_ptr<TMemFolder> TMemNameSpace::AddStore(const QString& name) {
    // A store is an ordinary folder at the top level, with mail as its item type.
    auto store = std::make_shared<TMemFolder>(name, olMailItem);
    folders->list.append(store);
    return store;
}

std::shared_ptr<NameSpace> TMemApplication::GetNamespace(const QString& type) {
    Call(QStringLiteral("GetNamespace"));
    // The comparison is exact, so "mapi" is refused as well.
    if (type != QStringLiteral("MAPI"))
        throw EOleException(QStringLiteral("名前空間がありません: %1").arg(type));
    return server_->nameSpace;
}

std::shared_ptr<NameSpace> TMemApplication::Session() {
    Call(QStringLiteral("Session"));
    return server_->nameSpace;
}

void TMemApplication::Quit() {
    Call(QStringLiteral("Quit"));
    ++server_->quit;
    // Objects handed out earlier keep working; what changes is that GetActiveObject throws until
    // CreateObject starts the server again.
    server_->running = false;
}

// The application keeps a pointer back to this server, so the server must stay in place and
// outlive the use of the application object.
TMemServer::TMemServer()
    : nameSpace(std::make_shared<TMemNameSpace>()), application(std::make_shared<TMemApplication>(this)) {}

std::shared_ptr<Application> TMemServer::GetActiveObject() {
    Call(QStringLiteral("GetActiveObject"));
    // Follows the set failure check, so a failure set for this member is thrown first, whether or
    // not the server is running.
    if (!running)
        throw EOleSysError(QStringLiteral("操作を利用できません。"));
    return application;
}

std::shared_ptr<Application> TMemServer::CreateObject() {
    Call(QStringLiteral("CreateObject"));
    // started counts real starts only: create, create, quit, create leaves it 2 higher, and each
    // call returns the same application object.
    if (!running) {
        running = true;
        ++started;
    }
    return application;
}

} // namespace OutlookApi::Memory
