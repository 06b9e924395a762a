#pragma once
// A mail source: one store of mails (EML folder, .dbx file, mbox file, text-file folder, Outlook
// folder) read one mail at a time by the converter.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TBasicMail;

class TBasicMailParser {
public:
    // Builds one mail, without saving its attachments, on any thread.
    using TMailBuilder = std::function<std::unique_ptr<TBasicMail>()>;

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

    // Whether ReadMail works: the source's reads are cheap to split from building its mails, so
    // several threads can build them. Outlook's store is read on one thread only.
    virtual bool CanBuildInParallel() const { return false; }
    // Reads the mail at index from the store (one caller at a time, like every other call) and
    // returns what builds it without touching the source again.
    virtual TMailBuilder ReadMail(int index);
};
