#pragma once
// An Outlook folder, named by its path of folder names, as a mail source; and the one Outlook
// connection that the whole program shares.
#include "Outlook.h"
#include "Tbasicmailparser.h"

#include <QString>

// The process-wide connection: attaches to a running Outlook, or starts one and shows its Inbox.
// Later calls return the same instance. When setting up fails nothing is kept and the error passes on.
TOutlook* GetOutlook();
// Forgets the connection; Outlook keeps running (TOutlook::Quit ends it).
void ReleaseOutlook();
bool OutlookExists();

class TOutlookParser : public TBasicMailParser {
public:
    // Looks the folder up at once, which connects Outlook when needed. The connection must outlive
    // the source and keep its folder tree meanwhile.
    TOutlookParser(TOutlook* outlook, const QString& path);
    ~TOutlookParser() override;

    // 0 when the path names no folder or a folder of other items than mails.
    int GetCount() override;
    // Attachments are saved into the folder as new files, numbered when the name is taken.
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
    QString GetSourcePath() const override;
    // Outlook items have no raw form: always raises.
    QList<QByteArray> GetMail(int index) override;

private:
    Outlook::TFolder* FFolder = nullptr;
    int FCount = 0;
    QString FSourcePath;
};
