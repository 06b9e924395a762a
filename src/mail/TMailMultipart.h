#pragma once
// One body part of a multipart mail: its own header map, its decoded text when it is a text part,
// its attachment name when it is an attachment (written while the part is read), and its own parts
// when it is a nested multipart.
#include "TBasicMail.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class TWrittenAttachments;

class TMailMultipart {
public:
    // Reads the part whose opening delimiter line of `boundary` is at `index`; leaves `index` on the
    // line that ended the part (the next delimiter line, or the line count). An empty attachment
    // folder names attachments without writing them; attachments of nested parts are written too.
    static TMailMultipart Parse(const QList<QByteArray>& lines, const QString& boundary, qsizetype& index,
                                const QString& attachmentFolder);

    THeaderMap GetHeaderMap() const { return HeaderMap; }
    QStringList GetBody() const { return BodyText(); }
    // The decoded text of a text part. Decoded when first asked for: most HTML parts never are.
    const QStringList& BodyText() const;
    QString GetFileName() const { return FileName; }
    std::vector<TMailMultipart> GetParts() const { return Parts; }
    QString GetContentType() const { return ContentType; }
    bool IsInlineText() const;
    QStringList GetInlineText() const;

    static bool IsAttachment(const QStringList& values);
    static bool IsInline(const QStringList& values);
    // True at or past the end of the lines, or on an opening or close delimiter line of `boundary`.
    static bool IsDelimiterLine(const QList<QByteArray>& lines, const QString& boundary, qsizetype index);

    THeaderMap HeaderMap;
    QString ParentBoundary;
    QString Boundary;
    QString FileName;
    std::vector<TMailMultipart> Parts;
    QString ContentType;
    // The media type itself (ContentMediaType); text/plain without a Content-Type (message/rfc822 in a
    // digest), empty for a part whose header never ended.
    QString MediaType;

private:
    friend class TMail;

    // Delimiter lines of one boundary, compared as bytes. Transport padding (blanks and tabs after
    // the delimiter) is allowed.
    struct TDelimiter {
        explicit TDelimiter(const QString& boundary);
        bool IsOpen(const QByteArray& line) const;
        bool IsClose(const QByteArray& line) const;
        bool IsAny(const QByteArray& line) const { return IsOpen(line) || IsClose(line); }
        QByteArray dashBoundary;
        QByteArray closeBoundary; // made once: every line of a part is compared with it
    };

    // Budget shared by all parts of one mail, and the attachment files written for it.
    struct TParseState {
        int depth = 0;
        int partsLeft = 0;
        TWrittenAttachments* written = nullptr;
        int attachments = 0; // parts read as attachments, saved or not
        bool digest = false; // the parts being read are those of a multipart/digest
    };

    static TMailMultipart Parse(const QList<QByteArray>& lines, const QString& boundary, qsizetype& index,
                                const QString& attachmentFolder, TParseState& state);
    void DecodeBody() const;
    void ReadTextBody(const QList<QByteArray>& lines, const TDelimiter& delimiter, qsizetype& index);
    void SaveAttachment(const QList<QByteArray>& lines, const TDelimiter& delimiter, qsizetype& index,
                        const QString& attachmentFolder, TWrittenAttachments* written);
    void ReadNestedParts(const QList<QByteArray>& lines, qsizetype& index, const QString& attachmentFolder,
                         TParseState& state);
    static bool IsDelimiterLineOf(const QList<QByteArray>& lines, const TDelimiter& delimiter,
                                  qsizetype index);

    mutable QStringList FBody;
    // A text part's content as read, until it is decoded: its lines, copies of its own (Base64 joined
    // into one), and how they are to be decoded.
    mutable QList<QByteArray> FRawBody;
    int FBodyTransfer = 0;
    int FBodyCodePage = 0;
};
