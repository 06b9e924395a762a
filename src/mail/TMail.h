#pragma once
// A mail parsed from its raw RFC 822 lines: decoded header map, body, MIME parts and attached file
// names. Attachments are saved into the attachment folder while the mail is constructed.
#include "TBasicMail.h"
#include "TMailMultipart.h"
#include "Tparseoption.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

#include "EMailAddress.h"

// Bounds on what one mail may make the parser do.
namespace MailLimits {
constexpr int kMaxHeaderLines = 10000;
constexpr qsizetype kMaxHeaderLineBytes = 256 * 1024;
// A header value unfolded from its lines takes no more.
constexpr qsizetype kMaxHeaderValueBytes = 1024 * 1024;
constexpr int kMaxNestingDepth = 32;
constexpr int kMaxParts = 2000;
} // namespace MailLimits

class TMail : public TBasicMail {
public:
    TMail(const QList<QByteArray>& rawLines, TParseOption option, int codePage,
          const QString& attachmentFolder);
    // The stream is read whole from its start and split at each CR LF; such a mail prefers text/plain.
    TMail(QIODevice& stream, TParseOption option, int codePage, const QString& attachmentFolder);
    ~TMail() override;

    THeaderMap GetHeaderMap() const override;
    THeaderMap GetHeaders(const QStringList& keys) const override;
    QStringList GetBody() const override;
    QString GetBoundary() const override;
    QStringList GetAttachedFileNames() const override;
    QStringList GetBodyWithInlineText() const override;
    // Also for attachments without a name, which are saved under a made-up one.
    bool HasAttachmentFiles() const override { return FAttachmentParts > 0; }

    virtual void Parse(const QList<QByteArray>& rawLines);
    // The body lines joined with "\r\n".
    QString GetBodyText() const;
    // The decoded raw header lines, folded lines as separate entries. Owned by the mail.
    const QStringList& GetHeaderLines() const;
    // The header block with folded lines joined, each entry followed by "\r\n".
    QString GetHeaderText() const;
    // The address list of one header ("To:"); owned by the caller.
    std::unique_ptr<TIdEMailAddressList> GetAddressList(const QString& name) const;
    // All values of one header ("Subject:", with its colon) joined without separator.
    QString GetHeaderValue(const QString& name) const;

    // The header map of a list of header lines; also builds the maps of MIME parts. A header folded over
    // several lines is one value, unfolded; a header given several times has one value for each. An
    // error while decoding is shown as a warning and the map keeps what was built before it.
    static THeaderMap BuildHeaderMap(const QList<QByteArray>& headerLines);
    // The header lines' values as read, by key in the order the keys come (folded lines unfolded), and
    // the code page their Content-Type names, for decoding them. A mail has few keys: a list is
    // quicker to fill and search than a map.
    using TRawHeaderMap = std::vector<std::pair<QString, QList<QByteArray>>>;
    static TRawHeaderMap ReadHeaders(const QList<QByteArray>& headerLines, int& codePage);
    // Appends the decoded values of one header as read.
    static void DecodeHeader(const QString& key, const QList<QByteArray>& values, int codePage,
                             QStringList& out);

    int CodePage() const { return FCodePage; }
    const std::vector<TMailMultipart>& Parts() const { return FParts; }

protected:
    // For mails that add headers their store keeps beside the mail text.
    THeaderMap& HeaderMap() {
        DecodeHeaders();
        return FHeaderMap;
    }

private:
    void Init(const QList<QByteArray>& rawLines);
    qsizetype ReadHeaderBlock(const QList<QByteArray>& rawLines) const;
    // The header lines given are the mail's own copies.
    void MakeHeaderLines(const QList<QByteArray>& headerLines);
    void DecodeHeaderLines() const;
    // The decoded values of one header, null where the mail has none.
    const QStringList* FindHeader(const QString& key) const;
    QStringList HeaderValues(const QString& key) const;
    void DecodeHeaders() const;
    void ParseTextBody(const QList<QByteArray>& rawLines, qsizetype bodyStart);
    void SaveSinglePartAttachment(const QList<QByteArray>& rawLines, qsizetype bodyStart,
                                  const QString& mediaType, TWrittenAttachments& written);
    void ParseMultipartBody(const QList<QByteArray>& rawLines, qsizetype bodyStart,
                            const QString& contentType, TWrittenAttachments& written);
    static bool SelectBodyPart(const std::vector<TMailMultipart>& parts, const QString& mediaType,
                               const TParseOption& option, QStringList& body);
    // The parts' first text/plain and text/html candidates, in mail order; true when a nested part
    // chose the body itself.
    static bool VisitBodyParts(const std::vector<TMailMultipart>& parts, const QString& mediaType,
                               const TParseOption& option, QStringList& body, const TMailMultipart*& plain,
                               const TMailMultipart*& html);
    void CollectAttachedFileNames(const std::vector<TMailMultipart>& parts);

    mutable THeaderMap FHeaderMap;
    // The headers not decoded yet: decoding every header took a quarter of a mail's time, where a
    // conversion reads a few of them.
    mutable TRawHeaderMap FRawHeaders;
    int FHeaderCodePage = 0;
    QStringList FBody;
    mutable QString FBoundary;
    int FCodePage;
    mutable QStringList FHeaderLines;
    mutable QList<QByteArray> FRawHeaderLines; // the header lines not decoded yet
    QStringList FAttachedFileNames;
    std::vector<TMailMultipart> FParts;
    QString FAttachmentFolder;
    TParseOption FParseOption;
    int FAttachmentParts = 0;
};

bool IsTransferBase64(const QStringList& values);
bool IsTransferQuotedPrintable(const QStringList& values);
bool IsTransferUuencode(const QStringList& values);
// 1 Base64, 2 quoted-printable, 3 uuencode, 0 anything else.
int GetTransferKind(const QStringList& values);
// The media type itself, "type/subtype" in lower case without parameters; a text that names none (no
// Content-Type) gives `untyped`, and "text" alone text/plain, as RFC 2045 reads them.
QString ContentMediaType(const QString& contentType, QLatin1String untyped = QLatin1String("text/plain"));
// Whether a part of this media type is a file of its own when it has a name: application, audio, video.
bool IsFileMediaType(const QString& mediaType);
QString GetBoundaryFromContentType(const QString& contentType);
QString GetCharsetFromContentType(const QString& contentType);
int CodePageFromContentType(const QString& contentType);
int DetectCodePageOfLines(const QList<QByteArray>& rawLines, qsizetype first, qsizetype end);
