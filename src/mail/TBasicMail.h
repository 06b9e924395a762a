#pragma once
// One mail as every reader of mails sees it, whatever store it came from.
#include <QString>
#include <QStringList>

#include <map>

// Header name, decoded, upper-cased and ending in its colon ("SUBJECT:") -> the header's decoded
// values, one per line of a folded or repeated header. Keys are ordered by UTF-16 code units.
using THeaderMap = std::map<QString, QStringList>;

// The pseudo-header that carries the attached file names.
inline const QString kAttachedFileNameKey = QStringLiteral("[添付ファイル名]:");

class TBasicMail {
public:
    virtual THeaderMap GetHeaderMap() const = 0;
    // The header map plus one "[添付ファイル名]:" value per attached file name (no key without any).
    virtual THeaderMap GetHeaderMapWithAttachedFileNames() const;
    // At least the headers of these keys ("SUBJECT:") that the mail has; it may give others too.
    // Cheaper than the whole map where each header costs its decoding.
    virtual THeaderMap GetHeaders(const QStringList& keys) const;
    // Those headers plus the attached file names, as in GetHeaderMapWithAttachedFileNames.
    THeaderMap GetHeadersWithAttachedFileNames(const QStringList& keys) const;
    virtual QStringList GetBody() const = 0;
    // The MIME boundary of the mail, empty when it has none.
    virtual QString GetBoundary() const = 0;
    virtual ~TBasicMail();
    virtual QString GetFilePath() const;
    virtual QStringList GetAttachedFileNames() const = 0;
    // The body lines followed by the text of inline parts.
    virtual QStringList GetBodyWithInlineText() const;
    // Whether building the mail with an attachment folder would write files there.
    virtual bool HasAttachmentFiles() const { return !GetAttachedFileNames().isEmpty(); }

private:
    void AddAttachedFileNames(THeaderMap& map) const;
};
