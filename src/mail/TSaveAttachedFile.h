#pragma once
// Attachment names taken from Content-Disposition (or Content-Type) values, and the writers that
// decode one attachment into a new file of the attachment folder. Names come from strangers: only a
// plain file name is ever used, and an existing file is never replaced.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

// The values of a "CONTENT-DISPOSITION:" entry joined, then GetAttachedFileName.
QString GetAttachedFileNameFromLines(const QStringList& values);
// The file name a Content-Disposition text gives (RFC 2231 forms included), empty when none.
QString GetAttachedFileName(const QString& disposition);
// The name parameter of a Content-Type text (RFC 2231 forms included), empty when none.
QString GetContentTypeName(const QString& contentType);
// The value of one parameter of a header text (RFC 2231 forms included), empty when none.
QString GetMimeParameter(const QString& text, const QString& name);
// An attachment's name: the file name of its disposition values (none: null), else the name of its
// Content-Type values, where many mailers put it.
QString GetAttachmentName(const QStringList* disposition, const QStringList& contentType);

class TSaveAttachedFile {
public:
    virtual ~TSaveAttachedFile();
    // Full path of the file written, empty when the folder was empty (nothing is saved then).
    virtual QString GetFileName() const;
    virtual void WriteLine(const QString& line) = 0;
    virtual void WriteRawLine(const QByteArray& line) = 0;
    virtual void Finish() = 0;

    // The name an attachment name is written under before numbering: its last path component with
    // control and reserved characters replaced, never empty, "." or "..", cut to fit the file system.
    static QString SafeFileName(const QString& name, int maxBytes = 255);

protected:
    // Opens a new file (0600) for the name in the folder, made 0700 when missing. EInOutError when the
    // folder cannot be made or no numbered form of the name is free.
    TSaveAttachedFile(const QString& name, const QString& folder);
    void Write(const QByteArray& bytes);

    std::unique_ptr<QFile> FStream;
};

class TSaveAttachedFileBase64 : public TSaveAttachedFile {
public:
    TSaveAttachedFileBase64(const QString& name, const QString& folder);
    void WriteLine(const QString& line) override;
    void WriteRawLine(const QByteArray& line) override;
    // Decodes the characters of a last, incomplete group.
    void Finish() override;

private:
    QByteArray FPending; // alphabet characters not yet making a whole group
};

class TSaveAttachedFileUu : public TSaveAttachedFile {
public:
    TSaveAttachedFileUu(const QString& name, const QString& folder);
    void WriteLine(const QString& line) override;
    void WriteRawLine(const QByteArray& line) override;
    void Finish() override {}

private:
    int FState = 0; // 0 before "begin", 1 in the data, 2 after "end"
};

class TSaveAttachedFileNon : public TSaveAttachedFile {
public:
    TSaveAttachedFileNon(const QString& name, const QString& folder);
    void WriteLine(const QString& line) override;
    void WriteRawLine(const QByteArray& line) override;
    void Finish() override {}
};

// Quoted-printable attachments: soft line breaks joined, escapes decoded, lines separated by CR LF.
class TSaveAttachedFileQuotedPrintable : public TSaveAttachedFile {
public:
    TSaveAttachedFileQuotedPrintable(const QString& name, const QString& folder);
    void WriteLine(const QString& line) override;
    void WriteRawLine(const QByteArray& line) override;
    void Finish() override {}

private:
    bool FLineBreakPending = false;
};

// The writer for a transfer kind (1 Base64, 2 quoted-printable, 3 uuencode, other: plain lines).
std::unique_ptr<TSaveAttachedFile> CreateAttachedFileSaver(int transferKind, const QString& name,
                                                           const QString& folder);

// The attachment files written for one mail. Unless the mail is kept they are removed again, so a
// mail that fails leaves no files behind for its next run to number around.
class TWrittenAttachments {
public:
    TWrittenAttachments() = default;
    TWrittenAttachments(const TWrittenAttachments&) = delete;
    TWrittenAttachments& operator=(const TWrittenAttachments&) = delete;
    ~TWrittenAttachments();
    void Add(const QString& path);
    void Keep() { FPaths.clear(); }

private:
    QStringList FPaths;
};
