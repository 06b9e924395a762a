#pragma once
// A Unix mbox file (or an archive of mbox files) as a mail source. The file is scanned once for its
// "From " separator lines; only the position and length of each mail are kept, and a mail's bytes are
// read back when it is asked for, so memory does not grow with the size of the file.
#include "MailSize.h"
#include "Tbasicmailparser.h"
#include "Tparseoption.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TMBOXStreamAccess;

// Where one mail lies in the scanned stream: the bytes after its separator line, up to and including
// the line break before the next separator line.
struct TMailExtent {
    qint64 Start = 0;
    qint64 Length = 0;
    bool operator==(const TMailExtent&) const = default;
};

class TMBOXParser : public TBasicMailParser {
public:
    // Nothing is opened until the first GetCount.
    TMBOXParser(const QString& path, TParseOption option);
    ~TMBOXParser() override;

    // Opens and scans the file on the first call. A missing file gives an empty source; a file that
    // cannot be opened, or an archive that cannot be unpacked, raises once and the source stays empty.
    int GetCount() override;
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
    QString GetSourcePath() const override;
    bool CanBuildInParallel() const override { return true; }
    TMailBuilder ReadMail(int index) override;
    // Empty for an index outside the source. EInOutError for a mail too large to read into memory.
    QList<QByteArray> GetMail(int index) override;

    // Finds the mails of the stream, which the source owns from now on. A large stream is scanned
    // by several threads, each a stretch of it.
    virtual void Scan(std::unique_ptr<QIODevice> stream);
    // Whether a found mail enters the source. lines: its separator line and then its lines, without
    // line breaks (very long lines cut short, and lines past the first part of a very large mail left
    // out, which keeps the scan's memory bounded). Called by several threads at once.
    virtual bool AcceptMail(const QList<QByteArray>& lines);
    // AcceptMail's verdict on a mail told straight from its bytes (from its separator line on), where
    // that is sure to be the same; none otherwise, and AcceptMail is asked. Called by several threads.
    virtual std::optional<bool> AcceptMailBytes(const QByteArray& bytes) const;
    // Whether AcceptMail looks at the lines; a plain mailbox does not, and its scan then copies none.
    virtual bool WantsLines() const { return false; }

    void Open();
    void OpenFile(const QString& path);
    void OpenArchive(const QString& path);
    // The files' bytes one after the other, as one stream; a file that does not end in a line break
    // gets one, so its last mail does not run into the next file's first.
    void OpenFiles(const QStringList& files);

    const std::vector<TMailExtent>& Extents() const { return FMails; }
    // The stretch of the stream one scanning thread takes, and the number of threads; 0 for the
    // defaults (kScanSegmentBytes, one thread per core). For tests of the stretches' seams.
    void SetScanSplit(qint64 segmentBytes, int threads);

    // Without one final CR LF, LF or CR.
    static QByteArray RemoveLastLineBreak(const QByteArray& bytes);

    // Bounds that keep one hostile file from exhausting memory.
    static constexpr qint64 kMaxMailBytes = Platform::kMaxMailBytes;
    static constexpr qsizetype kMaxCollectedLineBytes = 1024;
    static constexpr qsizetype kMaxCollectedBytes = qsizetype(256) << 10;
    // A mail buffer larger than this is not kept for the next mail.
    static constexpr qsizetype kKeptBufferBytes = qsizetype(8) << 20;
    static constexpr qint64 kScanSegmentBytes = qint64(4) << 20;

private:
    // The bytes of the mail at index without its last line break; false for an index outside the source.
    bool ReadBytes(int index, QByteArray& buffer);
    // Whether the mail whose lines lie in [from, to) of the stream enters the source.
    bool AcceptExtent(TMBOXStreamAccess& access, qint64 from, qint64 to);

    QString FPath;
    TParseOption FParseOption;
    bool FOpened = false;
    std::vector<TMailExtent> FMails;
    std::unique_ptr<TMBOXStreamAccess> FAccess; // the scanned stream, read at any offset from any thread
    QByteArray FMailBuffer;
    qint64 FScanSegmentBytes = 0;
    int FScanThreads = 0;
};
