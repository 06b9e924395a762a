/*
 * Reads one part of a multipart mail, with the parts nested in it, from the mail's list of lines.
 * One index runs through the lines by reference: Parse takes it on a delimiter line, reads the
 * part's header and then saves, stores, descends into or skips the content, leaving the index on a
 * delimiter line or at the end of the list. The parse state goes down the recursion and carries
 * depth, part budget and attachment records. Text bodies stay raw until BodyText first needs them,
 * unless nkf is in use.
 */
#include "TMailMultipart.h"

#include "TMail.h"
#include "TSaveAttachedFile.h"
#include "Tcharnkfconv.h"
#include "UtilityStrings.h"

#include <utility>

namespace {

// The keys include the header's colon, as the keys of the header map do.
const QString kContentTypeKey = QStringLiteral("CONTENT-TYPE:");
const QString kTransferEncodingKey = QStringLiteral("CONTENT-TRANSFER-ENCODING:");
const QString kDispositionKey = QStringLiteral("CONTENT-DISPOSITION:");

// The values are lowered before the search, so the word must be given in lower case.
bool AnyContains(const QStringList& values, QLatin1String word) {
    for (const QString& v : values)
        if (v.toLower().contains(word))
            return true;
    return false;
}

QStringList ValuesOf(const THeaderMap& map, const QString& key) {
    const auto it = map.find(key);
    return it == map.end() ? QStringList() : it->second;
}

// A carriage return counts as padding, so a delimiter line that kept one still matches.
bool IsPadding(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// True when the line is `prefix` followed by nothing but transport padding.
bool MatchesPadded(const QByteArray& line, const QByteArray& prefix) {
    if (prefix.isEmpty() || !line.startsWith(prefix))
        return false;
    // The rest of the line must be checked because one boundary can begin another: with prefix
    // "--abc", the line "--abc  " matches, while "--abcd" and "--abc--" do not.
    for (qsizetype i = prefix.size(); i < line.size(); ++i)
        if (!IsPadding(line.at(i)))
            return false;
    return true;
}

} // namespace

TMailMultipart::TDelimiter::TDelimiter(const QString& boundary) {
    // Lines are compared as bytes widened one to one, so a boundary beyond Latin-1 matches nothing.
    for (QChar c : boundary)
        if (c.unicode() > 0xFF)
            return;
    // For the boundary "abc" these become "--abc" and "--abc--". After the early return above both
    // stay empty, and MatchesPadded refuses an empty prefix.
    dashBoundary = "--" + boundary.toLatin1();
    closeBoundary = dashBoundary + "--";
}

bool TMailMultipart::TDelimiter::IsOpen(const QByteArray& line) const {
    return MatchesPadded(line, dashBoundary);
}

bool TMailMultipart::TDelimiter::IsClose(const QByteArray& line) const {
    return !dashBoundary.isEmpty() && MatchesPadded(line, closeBoundary);
}

bool TMailMultipart::IsAttachment(const QStringList& values) {
    return AnyContains(values, QLatin1String("attachment"));
}

bool TMailMultipart::IsInline(const QStringList& values) {
    return AnyContains(values, QLatin1String("inline"));
}

// Builds the delimiter anew on each call, so it suits single checks; the loops below build one and
// pass it to IsDelimiterLineOf.
bool TMailMultipart::IsDelimiterLine(const QList<QByteArray>& lines, const QString& boundary,
                                     qsizetype index) {
    if (index >= lines.size())
        return true;
    return TDelimiter(boundary).IsAny(lines.at(index));
}

bool TMailMultipart::IsInlineText() const {
    if (MediaType != QLatin1String("text/plain"))
        return false;
    const auto it = HeaderMap.find(kDispositionKey);
    return it != HeaderMap.end() && IsInline(it->second);
}

// Depth first, which keeps mail order: a part's own lines come before those of its nested parts.
QStringList TMailMultipart::GetInlineText() const {
    QStringList lines;
    if (IsInlineText())
        lines = BodyText();
    for (const TMailMultipart& part : Parts)
        lines += part.GetInlineText();
    return lines;
}

// Each call starts a fresh budget of parts, which this part and everything nested in it share.
TMailMultipart TMailMultipart::Parse(const QList<QByteArray>& lines, const QString& boundary,
                                     qsizetype& index, const QString& attachmentFolder) {
    TParseState state;
    state.partsLeft = MailLimits::kMaxParts;
    return Parse(lines, boundary, index, attachmentFolder, state);
}

TMailMultipart TMailMultipart::Parse(const QList<QByteArray>& lines, const QString& boundary,
                                     qsizetype& index, const QString& attachmentFolder, TParseState& state) {
    TMailMultipart part;
    part.ParentBoundary = boundary;
    --state.partsLeft;
    const TDelimiter delimiter(boundary);
    ++index;

    QList<QByteArray> headerLines;
    bool headerEnded = false;
    while (index < lines.size() && !delimiter.IsAny(lines.at(index))) {
        if (lines.at(index).isEmpty()) {
            headerEnded = true;
            break;
        }
        // Lines over the limit are dropped, but the index still moves on, so the end of the header
        // is found.
        if (headerLines.size() < MailLimits::kMaxHeaderLines)
            headerLines.append(lines.at(index));
        ++index;
    }
    // A delimiter or the end of the list came before the empty line: the part is returned without
    // headers or content, and the index stays there for the caller.
    if (!headerEnded)
        return part;

    part.HeaderMap = TMail::BuildHeaderMap(headerLines);
    const QStringList contentType = ValuesOf(part.HeaderMap, kContentTypeKey);
    part.ContentType = contentType.join(QString());
    // Inside a multipart/digest, a part that names no type is a message rather than plain text, so
    // it is not read as a text body.
    part.MediaType = ContentMediaType(part.ContentType, state.digest ? QLatin1String("message/rfc822")
                                                                     : QLatin1String("text/plain"));

    const auto disposition = part.HeaderMap.find(kDispositionKey);
    bool attachment = false;
    // A disposition, where present, decides alone; the media type and name are consulted only
    // without one.
    if (disposition != part.HeaderMap.end()) {
        attachment = IsAttachment(disposition->second);
        if (attachment)
            part.FileName = GetAttachmentName(&disposition->second, contentType);
    } else if (IsFileMediaType(part.MediaType)) {
        // Old mailers send files without a disposition, named only in their Content-Type.
        part.FileName = GetContentTypeName(part.ContentType);
        attachment = !part.FileName.isEmpty();
    }
    if (attachment) {
        ++state.attachments;
        part.SaveAttachment(lines, delimiter, index, attachmentFolder, state.written);
        return part;
    }
    if (part.MediaType == QLatin1String("text/plain") || part.MediaType == QLatin1String("text/html")) {
        ++index;
        part.ReadTextBody(lines, delimiter, index);
        return part;
    }
    // Every nested multipart is read, a multipart/mixed too: signed mail wraps its text and
    // attachments in one.
    if (part.MediaType.startsWith(QLatin1String("multipart/"))) {
        part.Boundary = GetBoundaryFromContentType(part.ContentType);
        // At the depth limit the multipart is not opened: control falls to the loop at the end,
        // which skips its lines like those of an unhandled type.
        if (state.depth < MailLimits::kMaxNestingDepth) {
            ++state.depth;
            // The digest default holds only for direct children. A multipart/mixed inside a digest
            // clears it for its own parts, and the old value is put back for the siblings that
            // follow.
            const bool digest =
                std::exchange(state.digest, part.MediaType == QLatin1String("multipart/digest"));
            part.ReadNestedParts(lines, index, attachmentFolder, state);
            state.digest = digest;
            --state.depth;
            return part;
        }
    }
    while (!IsDelimiterLineOf(lines, delimiter, index))
        ++index;
    return part;
}

// The end of the list counts as a delimiter, which is what stops the scanning loops in a mail cut
// off early.
bool TMailMultipart::IsDelimiterLineOf(const QList<QByteArray>& lines, const TDelimiter& delimiter,
                                       qsizetype index) {
    return index >= lines.size() || delimiter.IsAny(lines.at(index));
}

void TMailMultipart::SaveAttachment(const QList<QByteArray>& lines, const TDelimiter& delimiter,
                                    qsizetype& index, const QString& attachmentFolder,
                                    TWrittenAttachments* written) {
    // The empty line that ended the header is no content of the attachment.
    ++index;
    std::unique_ptr<TSaveAttachedFile> saver;
    // Without a folder nothing is written and the name from the header stays, but the lines are
    // still walked to bring the index to the delimiter.
    if (!attachmentFolder.isEmpty()) {
        const int kind = GetTransferKind(ValuesOf(HeaderMap, kTransferEncodingKey));
        saver = CreateAttachedFileSaver(kind, FileName, attachmentFolder);
        const QString path = saver->GetFileName();
        if (written)
            written->Add(path);
        // The saver settles the final name, so the part takes over the last piece of its path:
        // "/tmp/in/a.pdf" gives "a.pdf". Without a slash, lastIndexOf gives -1 and the whole path
        // is kept.
        FileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    for (; !IsDelimiterLineOf(lines, delimiter, index); ++index)
        if (saver)
            saver->WriteRawLine(lines.at(index));
    if (saver)
        saver->Finish();
}

void TMailMultipart::ReadTextBody(const QList<QByteArray>& lines, const TDelimiter& delimiter,
                                  qsizetype& index) {
    const qsizetype first = index;
    while (!IsDelimiterLineOf(lines, delimiter, index))
        ++index;
    if (index == first)
        return;
    FBodyCodePage = CodePageFromContentType(ValuesOf(HeaderMap, kContentTypeKey).join(QLatin1Char(' ')));
    const QStringList transfer = ValuesOf(HeaderMap, kTransferEncodingKey);
    FBodyTransfer = IsTransferBase64(transfer) ? 1 : IsTransferQuotedPrintable(transfer) ? 2 : 0;
    // Copies, not slices: the lines share the whole mail's buffer, which the part must not keep.
    if (FBodyTransfer == 1) {
        // Base64 groups of four characters may run across line ends, so the lines are joined
        // before decoding: "SGVsb" and "G8=" give "Hello" only together. DecodeBody relies on this
        // single entry.
        QByteArray joined;
        for (qsizetype i = first; i < index; ++i)
            joined += lines.at(i);
        FRawBody = {joined};
    } else {
        FRawBody = TUtilityStrings::CopyLines(lines, first, index);
    }
    // The nkf road can fail, and fails the mail here as it always has.
    if (TCharNkfConv::GetInstance().GetUseNkf())
        DecodeBody();
}

// A filled raw body is the mark that decoding is still due; later calls return the stored lines.
const QStringList& TMailMultipart::BodyText() const {
    if (!FRawBody.isEmpty())
        DecodeBody();
    return FBody;
}

void TMailMultipart::DecodeBody() const {
    // Emptying the raw body first frees it and ensures one decoding only. If decoding throws, the
    // raw lines are gone and a later BodyText does not try again.
    const QList<QByteArray> raw = std::exchange(FRawBody, QList<QByteArray>());
    // The transfer encoding is undone first, since the code page applies to the decoded bytes.
    // Line breaks may be part of the encoded content, so the text is split last.
    if (FBodyTransfer == 1)
        FBody = TUtilityStrings::SplitLine(BytesToText(DecodeBase64Text(raw.first()), FBodyCodePage));
    else if (FBodyTransfer == 2)
        FBody = TUtilityStrings::SplitLine(BytesToText(DecodeQuotedPrintableLines(raw), FBodyCodePage));
    else
        FBody = LinesToText(raw, 0, raw.size(), FBodyCodePage);
}

void TMailMultipart::ReadNestedParts(const QList<QByteArray>& lines, qsizetype& index,
                                     const QString& attachmentFolder, TParseState& state) {
    const TDelimiter nested(Boundary);
    // Skips the preamble before the first nested delimiter, which belongs to no part.
    while (!IsDelimiterLineOf(lines, nested, index))
        ++index;
    while (index < lines.size()) {
        const QByteArray& line = lines.at(index);
        // The index stays on the closing line; the caller's own scan then passes over whatever
        // follows it.
        if (nested.IsClose(line))
            return;
        // Once the budget is used up, an opening delimiter is merely stepped over and its part
        // skipped. Either branch advances the index by at least one line, so the loop ends.
        if (nested.IsOpen(line) && state.partsLeft > 0)
            Parts.push_back(Parse(lines, Boundary, index, attachmentFolder, state));
        else
            ++index;
        // Needed after a nested multipart, which leaves the index on its own closing line rather
        // than on a delimiter of this level.
        while (!IsDelimiterLineOf(lines, nested, index))
            ++index;
    }
}
