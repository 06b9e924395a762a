#pragma once
// A folder of ".eml" files as a mail source: one file is one mail.
#include "Tbasicmailparser.h"
#include "Tparseoption.h"

#include <QString>

#include <vector>

class TEMLParser : public TBasicMailParser {
public:
    // Lists the folder's mail files at once (not its sub-folders), sorted by name without regard to
    // case. A missing folder gives an empty source.
    TEMLParser(const QString& folder, TParseOption option);
    ~TEMLParser() override;

    int GetCount() override;
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
    QString GetSourcePath() const override;
    bool CanBuildInParallel() const override { return true; }
    TMailBuilder ReadMail(int index) override;
    // Raises EArgumentException for an index outside the list and EInOutError for a file that cannot
    // be read.
    QList<QByteArray> GetMail(int index) override;

private:
    void CheckIndex(int index) const;

    std::vector<QString> FFiles;
    TParseOption FParseOption;
    QString FFolder;
};
