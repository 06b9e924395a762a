#pragma once
// A folder of plain text files as a mail source: every file is one mail whose subject is the file's
// name, whose date is the file's time and whose body is the file's text.
#include "Tbasicmailparser.h"

#include <QString>

#include <vector>

class TTextFileParser : public TBasicMailParser {
public:
    // Lists the folder's files at once (not its sub-folders), sorted by name without regard to case.
    // A missing folder gives an empty source.
    explicit TTextFileParser(const QString& folder);
    ~TTextFileParser() override;

    int GetCount() override;
    // A TTextFileMail; the attachment folder is not used. EInOutError when the file cannot be read.
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
    QString GetSourcePath() const override;
    // Read and built by ReadMail on the reader's thread: only the extraction runs in parallel.
    bool CanBuildInParallel() const override { return true; }
    // Always raises: text files have no raw mail form.
    QList<QByteArray> GetMail(int index) override;

    // "Subject:<file name>", "Date:<file time>", an empty line (each ending in CR LF), then the
    // file's text decoded by detection. std::out_of_range for an index outside the list.
    QString BuildMailText(int index) const;
    // The file's last-write time as a Date header value.
    static QString GetFileDateText(const QString& path);

private:
    QString FFolder;
    std::vector<QString> FFiles;
};
