#include "Outlook.h"

#include "EMailAddress.h"

namespace Outlook {

QString TRecipient::GetAddress() const {
    return recipient_->Address();
}

QString TRecipient::GetName() const {
    return recipient_->Name();
}

QString TAttachment::GetFileName() const {
    return attachment_->FileName();
}

void TAttachment::SaveAsFile(const QString& path) const {
    attachment_->SaveAsFile(path);
}

QString TMailItem::GetEntryID() const {
    return item_->EntryID();
}

QString TMailItem::GetSubject() const {
    return item_->Subject();
}

QString TMailItem::GetBody() const {
    return item_->Body();
}

TMailItem TMailItem::Reply() const {
    return TMailItem(item_->Reply());
}

QString TMailItem::GetSenderName() const {
    try {
        return item_->SenderName();
    } catch (...) {
    }
    try {
        QList<TRecipient> recipients = Reply().GetRecipients();
        return recipients.isEmpty() ? QString() : recipients.first().GetName();
    } catch (...) {
        return QString();
    }
}

QString TMailItem::GetSenderEmailAddress() const {
    try {
        return item_->SenderEmailAddress();
    } catch (...) {
    }
    try {
        QList<TRecipient> recipients = Reply().GetRecipients();
        return recipients.isEmpty() ? QString() : recipients.first().GetAddress();
    } catch (...) {
        return QString();
    }
}

QString TMailItem::GetFrom() const {
    return TIdEMailAddressItem(GetSenderName(), GetSenderEmailAddress()).Text();
}

TDateTime TMailItem::GetSentOn() const {
    return item_->SentOn();
}

TDateTime TMailItem::GetReceivedTime() const {
    return item_->ReceivedTime();
}

QString TMailItem::GetReplyRecipientNames() const {
    return item_->ReplyRecipientNames();
}

QList<TRecipient> TMailItem::GetRecipients() const {
    auto recipients = item_->GetRecipients();
    QList<TRecipient> result;
    for (int i = 1, count = recipients->Count(); i <= count; ++i)
        result.append(TRecipient(recipients->Item(i)));
    return result;
}

TMailAddressPairDynArray TMailItem::GetTo() {
    LoadRecipients();
    return recipients_[0];
}

TMailAddressPairDynArray TMailItem::GetCc() {
    LoadRecipients();
    return recipients_[1];
}

TMailAddressPairDynArray TMailItem::GetBcc() {
    LoadRecipients();
    return recipients_[2];
}

// The item names its recipients of each kind only by display name, so the recipients are handed out
// by name, each at most once, in the order the item lists them.
void TMailItem::LoadRecipients() {
    if (recipientsLoaded_)
        return;
    TMailAddressPairDynArray pool;
    for (const TRecipient& recipient : GetRecipients())
        pool.append(CreateMailAddressPair(recipient.GetName(), recipient.GetAddress()));

    std::array<TMailAddressPairDynArray, 3> lists;
    const QString texts[3] = {item_->To(), item_->CC(), item_->BCC()};
    for (int kind = 0; kind < 3; ++kind) {
        for (const QString& name : texts[kind].split(QStringLiteral("; "))) {
            for (qsizetype i = 0; i < pool.size(); ++i) {
                if (pool[i]->GetName() == name) {
                    lists[kind].append(pool.takeAt(i));
                    break;
                }
            }
        }
    }
    recipients_ = std::move(lists);
    recipientsLoaded_ = true;
}

QString TMailItem::GetImportance() const {
    switch (item_->Importance()) {
    case 0:
        return QStringLiteral("Low");
    case 1:
        return QStringLiteral("Normal");
    case 2:
        return QStringLiteral("High");
    default:
        return QString();
    }
}

QString TMailItem::GetSensitivity() const {
    switch (item_->Sensitivity()) {
    case 1:
        return QStringLiteral("Personal");
    case 2:
        return QStringLiteral("Private");
    case 3:
        return QStringLiteral("Company-Confidential");
    default:
        return QString();
    }
}

QList<TAttachment> TMailItem::GetAttachments() const {
    auto attachments = item_->GetAttachments();
    QList<TAttachment> result;
    for (int i = 1, count = attachments->Count(); i <= count; ++i)
        result.append(TAttachment(attachments->Item(i)));
    return result;
}

int TMessages::GetCount() const {
    return items_->Count();
}

TMailItem TMessages::GetItem(int index) const {
    return TMailItem(items_->Item(index + 1));
}

TFolder::TFolder(std::shared_ptr<OutlookApi::Folder> folder) : folder_(std::move(folder)) {}

TFolder::~TFolder() {
    ClearFolders();
}

QString TFolder::GetName() {
    return folder_->Name();
}

QList<TFolder*> TFolder::GetFolders() {
    if (folders_.empty())
        LoadFolders();
    QList<TFolder*> result;
    for (const auto& folder : folders_)
        result.append(folder.get());
    return result;
}

void TFolder::LoadFolders() {
    auto folders = folder_->GetFolders();
    for (int i = 1, count = folders->Count(); i <= count; ++i)
        folders_.push_back(std::make_unique<TFolder>(folders->Item(i)));
}

void TFolder::ClearFolders() {
    folders_.clear();
}

TMessages* TFolder::GetItems() {
    if (!items_)
        items_ = std::make_unique<TMessages>(folder_->GetItems());
    return items_.get();
}

int TFolder::GetDefaultItemType() {
    return folder_->DefaultItemType();
}

} // namespace Outlook

namespace {
const QString kOutlookClass = QStringLiteral("Outlook.Application");
}

TOutlook::TOutlook() = default;

TOutlook::TOutlook(std::shared_ptr<OutlookApi::Application> application) : attached_(true) {
    application_.Set(std::move(application));
}

TOutlook::~TOutlook() {
    if (!namespace_.IsNull())
        folders_.clear();
}

std::unique_ptr<TOutlook> TOutlook::Attach() {
    std::shared_ptr<OutlookApi::Application> application;
    try {
        application = OutlookApi::GetActiveOleObject(kOutlookClass);
    } catch (const EOleSysError&) {
        return nullptr;
    }
    return std::make_unique<TOutlook>(std::move(application));
}

void TOutlook::Connect() {
    if (!namespace_.IsNull())
        return;
    try {
        if (application_.IsNull())
            application_.Set(OutlookApi::CreateOleObject(kOutlookClass));
        namespace_.Set(application_.object->GetNamespace(QStringLiteral("MAPI")));
    } catch (const Exception& e) {
        if (attached_) {
            // The user's own running Outlook is let go, not ended.
            namespace_.Clear();
            application_.Clear();
        } else {
            try {
                Quit();
            } catch (const Exception&) {
                // The start failure is what the user needs to see.
            }
            namespace_.Clear();
            application_.Clear();
        }
        throw Outlook::TOutlookException(QStringLiteral("Outlookの起動に失敗しました。\n") + e.Message());
    }
}

void TOutlook::Quit() {
    if (!namespace_.IsNull()) {
        if (namespace_.object)
            namespace_.object->Logoff();
        namespace_.Clear();
    }
    if (!application_.object)
        return;
    application_.object->Session()->Logoff();
    application_.object->Quit();
    application_.Clear();
}

QList<Outlook::TFolder*> TOutlook::GetFolders() {
    Connect();
    if (folders_.empty())
        LoadFolders();
    QList<Outlook::TFolder*> result;
    for (const auto& folder : folders_)
        result.append(folder.get());
    return result;
}

void TOutlook::LoadFolders() {
    Connect();
    ClearFolders();
    if (!namespace_.object)
        throw Outlook::TOutlookException(QStringLiteral("Outlookは終了しています。"));
    auto folders = namespace_.object->GetFolders();
    for (int i = 1, count = folders->Count(); i <= count; ++i)
        folders_.push_back(std::make_unique<Outlook::TFolder>(folders->Item(i)));
}

void TOutlook::ClearFolders() {
    Connect();
    folders_.clear();
}

void TOutlook::ShowDefaultFolder(int kind) {
    Connect();
    if (!namespace_.object)
        throw Outlook::TOutlookException(QStringLiteral("Outlookは終了しています。"));
    auto folder = namespace_.object->GetDefaultFolder(kind);
    folder->Display();
}

Outlook::TFolder* TOutlook::FindFolder(const QString& path) {
    Connect();
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return nullptr;
    Outlook::TFolder* found = nullptr;
    QList<Outlook::TFolder*> candidates = GetFolders();
    for (const QString& part : parts) {
        found = nullptr;
        for (Outlook::TFolder* folder : candidates) {
            if (folder->GetName() == part) {
                found = folder;
                break;
            }
        }
        if (!found)
            return nullptr;
        if (&part != &parts.last())
            candidates = found->GetFolders();
    }
    return found;
}

bool TOutlook::FolderExists(const QString& path) {
    Connect();
    return FindFolder(path) != nullptr;
}
