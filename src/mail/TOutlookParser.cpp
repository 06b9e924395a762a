#include "TOutlookParser.h"

#include "Exceptions.h"
#include "TOutlookMail.h"
#include "TSaveAttachedFile.h"

namespace {

std::unique_ptr<TOutlook>& Connection() {
    static std::unique_ptr<TOutlook> connection;
    return connection;
}

// An attachment saved by Outlook itself still gets a new file of the folder under a safe name, numbered
// when taken, as attachments of other mails do; Outlook then writes into it.
class TReservedAttachmentFile : public TSaveAttachedFile {
public:
    TReservedAttachmentFile(const QString& name, const QString& folder) : TSaveAttachedFile(name, folder) {}
    void WriteLine(const QString&) override {}
    void WriteRawLine(const QByteArray&) override {}
    void Finish() override {}
};

// The path of a new, empty file for the attachment; raises when none can be made.
QString CreateAttachmentFile(const QString& folder, const QString& attachmentName) {
    return TReservedAttachmentFile(attachmentName, folder).GetFileName();
}

} // namespace

TOutlook* GetOutlook() {
    std::unique_ptr<TOutlook>& connection = Connection();
    if (connection)
        return connection.get();
    std::unique_ptr<TOutlook> outlook = TOutlook::Attach();
    if (outlook) {
        outlook->Connect();
    } else {
        outlook = std::make_unique<TOutlook>();
        outlook->Connect();
        // An Outlook the program started shows its Inbox, as the user would see it started.
        outlook->ShowDefaultFolder(OutlookApi::olFolderInbox);
    }
    connection = std::move(outlook);
    return connection.get();
}

void ReleaseOutlook() {
    Connection().reset();
}

bool OutlookExists() {
    return Connection() != nullptr;
}

TOutlookParser::TOutlookParser(TOutlook* outlook, const QString& path) : FSourcePath(path) {
    FFolder = outlook->FindFolder(path);
}

TOutlookParser::~TOutlookParser() = default;

int TOutlookParser::GetCount() {
    if (!FFolder || FFolder->GetDefaultItemType() != OutlookApi::olMailItem)
        return 0;
    if (FCount == 0)
        FCount = FFolder->GetItems()->GetCount();
    return FCount;
}

std::unique_ptr<TBasicMail> TOutlookParser::CreateMail(int index, const QString& attachmentFolder) {
    if (!FFolder || index < 0 || index >= (FCount > 0 ? FCount : GetCount()))
        throw EArgumentException(QStringLiteral("インデックスが範囲外です (%1)。").arg(index));
    Outlook::TMailItem item = FFolder->GetItems()->GetItem(index);
    auto mail = std::make_unique<TOutlookMail>(item);
    if (attachmentFolder.isEmpty())
        return mail;

    // No empty or half-written file is left behind for a failed save.
    TWrittenAttachments written;
    for (const Outlook::TAttachment& attachment : item.GetAttachments()) {
        const QString path = CreateAttachmentFile(attachmentFolder, attachment.GetFileName());
        written.Add(path);
        attachment.SaveAsFile(path);
    }
    written.Keep();
    return mail;
}

QString TOutlookParser::GetSourcePath() const {
    return FSourcePath;
}

QList<QByteArray> TOutlookParser::GetMail(int /*index*/) {
    throw Exception(QStringLiteral("できません。orz"));
}
