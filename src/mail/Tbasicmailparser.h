#pragma once
// A mail source: one store of mails (EML folder, .dbx file, mbox file, text-file folder, Outlook
// folder) read one mail at a time by the converter.
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class TBasicMail;

class TBasicMailParser {
public:
    virtual ~TBasicMailParser() = default;

    // The number of mails; a source may open or scan its store on the first call.
    virtual int GetCount() = 0;
    // The mail at index (from 0), fully parsed. Attachments are saved into attachmentFolder while
    // the mail is built when the folder is not empty.
    virtual std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) = 0;
    // The file or folder path given to the source's constructor, unchanged.
    virtual QString GetSourcePath() const = 0;
    // The raw lines of the mail at index, without line-break bytes. A source without a raw form
    // raises instead.
    virtual QList<QByteArray> GetMail(int index) = 0;
};
