#include "TMail.h"

#include "Base64.h"
#include "CodePageConv.h"
#include "EMailAddress.h"
#include "Exceptions.h"
#include "StringList.h"
#include "TSaveAttachedFile.h"
#include "Tcharnkfconv.h"
#include "UserInteraction.h"
#include "UtilityCommon.h"
#include "UtilityStrings.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace {

constexpr int kDetectBytes = 102400;
const QString kContentTypeKey = QStringLiteral("CONTENT-TYPE:");
const QString kTransferEncodingKey = QStringLiteral("CONTENT-TRANSFER-ENCODING:");
const QString kDispositionKey = QStringLiteral("CONTENT-DISPOSITION:");
const QString kSubjectKey = QStringLiteral("SUBJECT:");

// The name of a header line with its colon, in upper case, as the header map keys it. A name of
// printable ASCII (every real one) is made in one step.
QString HeaderKey(const QByteArray& line, qsizetype colon) {
    const QByteArrayView name(line.constData(), colon + 1);
    if (TCharNkfConv::GetInstance().GetUseNkf() || !Platform::CodePages::IsPrintableAscii(name))
        return BytesToText(line.left(colon + 1), 932).toUpper();
    QString key(name.size(), Qt::Uninitialized);
    QChar* out = key.data();
    for (const char c : name)
        *out++ = QLatin1Char(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    return key;
}

// Characters of code 32 or below removed at both ends.
bool TransferContains(const QStringList& values, QLatin1String word) {
    for (const QString& v : values)
        if (v.trimmed().toUpper().contains(word))
            return true;
    return false;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whether the text, blanks at its end aside, ends in an encoded word. Read backwards: "?=", the encoded
// text, "?", the encoding, "?", the charset and "=?", none of them holding a "?". Words longer than any
// sender writes are not looked for, so a long folded header stays linear.
bool EndsWithEncodedWord(const QByteArray& text) {
    constexpr qsizetype kMaxWordBytes = 4096;
    qsizetype end = text.size();
    while (end > 0 && IsBlank(text.at(end - 1)))
        --end;
    if (end < 2 || text.at(end - 1) != '=' || text.at(end - 2) != '?')
        return false;
    const qsizetype floor = std::max<qsizetype>(end - kMaxWordBytes, 0);
    qsizetype at = end - 2;
    for (int marks = 0; marks < 3; ++marks) {
        at = at > floor ? text.lastIndexOf('?', at - 1) : -1;
        if (at < floor)
            return false;
    }
    if (at < 1 || text.at(at - 1) != '=')
        return false;
    const QByteArrayView word(text.constData() + at - 1, end - at + 1);
    return FindEncodedWord(word.toByteArray()).size() == word.size();
}

// Joins a folded line to the value it continues: the line break goes and the folding blank stays, but
// between two encoded words every blank goes, so the words decode as adjacent ones.
void Unfold(QByteArray& value, const QByteArray& line) {
    if (value.size() >= MailLimits::kMaxHeaderValueBytes)
        return;
    qsizetype lead = 0;
    while (lead < line.size() && IsBlank(line.at(lead)))
        ++lead;
    if (line.mid(lead, 2) == "=?" && EndsWithEncodedWord(value) &&
        !FindEncodedWord(QByteArray::fromRawData(line.constData() + lead, line.size() - lead)).isEmpty()) {
        while (!value.isEmpty() && IsBlank(value.back()))
            value.chop(1);
        value += QByteArrayView(line).sliced(lead);
    } else {
        value += line;
    }
    value.truncate(MailLimits::kMaxHeaderValueBytes);
}

} // namespace

bool IsTransferBase64(const QStringList& values) {
    return TransferContains(values, QLatin1String("BASE64"));
}

bool IsTransferQuotedPrintable(const QStringList& values) {
    return TransferContains(values, QLatin1String("QUOTED-PRINTABLE"));
}

bool IsTransferUuencode(const QStringList& values) {
    return TransferContains(values, QLatin1String("X-UUENCODE"));
}

int GetTransferKind(const QStringList& values) {
    if (IsTransferBase64(values))
        return 1;
    if (IsTransferQuotedPrintable(values))
        return 2;
    if (IsTransferUuencode(values))
        return 3;
    return 0;
}

QString GetBoundaryFromContentType(const QString& contentType) {
    // No boundary holds a quote: one ends it, so that a second Content-Type joined right after the
    // closing quote (boundary="b"text/plain) is no part of it.
    QString boundary = GetMimeParameter(contentType, QStringLiteral("boundary"));
    const qsizetype quote = boundary.indexOf(QLatin1Char('"'));
    if (quote >= 0)
        boundary.truncate(quote);
    return boundary;
}

QString ContentMediaType(const QString& contentType, QLatin1String untyped) {
    // RFC 2045 token characters; blanks around the "/" are allowed.
    auto isToken = [](QChar c) {
        const char16_t u = c.unicode();
        return u > 0x20 && u < 0x7F && !QStringView(u"()<>@,;:\\\"/[]?=").contains(c);
    };
    const qsizetype n = contentType.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && contentType.at(i).unicode() <= 0x20)
            ++i;
    };
    auto token = [&] {
        const qsizetype begin = i;
        while (i < n && isToken(contentType.at(i)))
            ++i;
        return QStringView(contentType).sliced(begin, i - begin);
    };
    skipBlanks();
    const QStringView type = token();
    if (type.isEmpty())
        return untyped;
    skipBlanks();
    QStringView subtype;
    if (i < n && contentType.at(i) == QLatin1Char('/')) {
        ++i;
        skipBlanks();
        subtype = token();
    }
    if (subtype.isEmpty())
        return type.compare(u"text", Qt::CaseInsensitive) == 0 ? QStringLiteral("text/plain")
                                                               : type.toString().toLower();
    return (type.toString() + QLatin1Char('/') + subtype.toString()).toLower();
}

bool IsFileMediaType(const QString& mediaType) {
    return mediaType.startsWith(QLatin1String("application/")) ||
           mediaType.startsWith(QLatin1String("audio/")) || mediaType.startsWith(QLatin1String("video/"));
}

QString GetCharsetFromContentType(const QString& contentType) {
    if (contentType.isEmpty())
        return QString();
    // The first "charset=" with a name after it (an optional quote between): ASCII letters and
    // digits, "-" and "_". By hand rather than with one shared expression, which every converting thread
    // would hold at once.
    const QString lower = contentType.toLower();
    const QStringView text(lower);
    for (qsizetype at = text.indexOf(u"charset="); at >= 0; at = text.indexOf(u"charset=", at + 1)) {
        qsizetype begin = at + 8;
        if (begin < text.size() && text[begin] == u'"')
            ++begin;
        qsizetype end = begin;
        while (end < text.size() &&
               (text[end] == u'-' || text[end] == u'_' || (text[end] >= u'a' && text[end] <= u'z') ||
                (text[end] >= u'A' && text[end] <= u'Z') || (text[end] >= u'0' && text[end] <= u'9')))
            ++end;
        if (end > begin)
            return text.sliced(begin, end - begin).toString();
    }
    return QString();
}

int CodePageFromContentType(const QString& contentType) {
    if (contentType.isEmpty())
        return kNoCodePage;
    const QString charset = GetCharsetFromContentType(contentType);
    if (charset.isEmpty())
        return kNoCodePage;
    uint16_t cp = Utility::Common::TCodePage::GetInstance().GetCodePage(charset);
    if (cp == kNoCodePage)
        cp = Utility::Common::TCodePage::GetCodePageFromString(contentType);
    if (cp == 51932)
        cp = 20932;
    return cp;
}

int DetectCodePageOfLines(const QList<QByteArray>& rawLines, qsizetype first, qsizetype end) {
    QByteArray joined;
    end = std::min(end, rawLines.size());
    for (qsizetype i = std::max<qsizetype>(first, 0); i < end && joined.size() < kDetectBytes; ++i)
        joined += rawLines.at(i);
    return Utility::Common::TStringUtils::CheckCharset(joined, kDetectBytes);
}

// ---------------------------------------------------------------------------------------------------

TMail::TMail(const QList<QByteArray>& rawLines, TParseOption option, int codePage,
             const QString& attachmentFolder)
    : FCodePage(codePage), FAttachmentFolder(attachmentFolder), FParseOption(option) {
    Init(rawLines);
}

TMail::TMail(QIODevice& stream, TParseOption option, int codePage, const QString& attachmentFolder)
    : FCodePage(codePage), FAttachmentFolder(attachmentFolder), FParseOption(option) {
    FParseOption.ParseBodyHtml = 0;
    Init(TStringUtility::SplitStreamLines(stream));
}

TMail::~TMail() = default;

void TMail::Init(const QList<QByteArray>& rawLines) {
    Parse(rawLines);
}

THeaderMap TMail::GetHeaderMap() const {
    DecodeHeaders();
    return FHeaderMap;
}

THeaderMap TMail::GetHeaders(const QStringList& keys) const {
    THeaderMap map;
    for (const QString& key : keys)
        if (const QStringList* values = FindHeader(key))
            map.try_emplace(key, *values);
    return map;
}

const QStringList* TMail::FindHeader(const QString& key) const {
    const auto decoded = FHeaderMap.find(key);
    if (decoded != FHeaderMap.end())
        return &decoded->second;
    const auto raw =
        std::find_if(FRawHeaders.begin(), FRawHeaders.end(), [&](const auto& h) { return h.first == key; });
    if (raw == FRawHeaders.end())
        return nullptr;
    QStringList& values = FHeaderMap[key];
    DecodeHeader(key, raw->second, FHeaderCodePage, values);
    FRawHeaders.erase(raw);
    return &values;
}

QStringList TMail::HeaderValues(const QString& key) const {
    const QStringList* values = FindHeader(key);
    return values ? *values : QStringList();
}

void TMail::DecodeHeaders() const {
    for (const auto& [key, raw] : FRawHeaders)
        DecodeHeader(key, raw, FHeaderCodePage, FHeaderMap[key]);
    FRawHeaders.clear();
}

QStringList TMail::GetBody() const {
    return FBody;
}

QString TMail::GetBoundary() const {
    if (FBoundary.isEmpty()) {
        const QString ct = HeaderValues(kContentTypeKey).join(QString());
        FBoundary = GetBoundaryFromContentType(ct);
    }
    return FBoundary;
}

QStringList TMail::GetAttachedFileNames() const {
    return FAttachedFileNames;
}

QStringList TMail::GetBodyWithInlineText() const {
    QStringList lines = FBody;
    for (const TMailMultipart& part : FParts)
        lines += part.GetInlineText();
    return lines;
}

QString TMail::GetBodyText() const {
    return FBody.join(QStringLiteral("\r\n"));
}

const QStringList& TMail::GetHeaderLines() const {
    DecodeHeaderLines();
    return FHeaderLines;
}

QString TMail::GetHeaderText() const {
    QStringList entries;
    for (const QString& line : GetHeaderLines()) {
        const bool folded =
            !line.isEmpty() && (line.at(0) == QLatin1Char(' ') || line.at(0) == QLatin1Char('\t'));
        if (folded && !entries.isEmpty())
            entries.last() += line;
        else
            entries.append(line);
    }
    QString text;
    for (const QString& e : entries)
        text += e + QStringLiteral("\r\n");
    return text;
}

std::unique_ptr<TIdEMailAddressList> TMail::GetAddressList(const QString& name) const {
    return std::make_unique<TIdEMailAddressList>(GetHeaderValue(name));
}

QString TMail::GetHeaderValue(const QString& name) const {
    return HeaderValues(name.toUpper()).join(QString());
}

qsizetype TMail::ReadHeaderBlock(const QList<QByteArray>& rawLines) const {
    for (qsizetype i = 0; i < rawLines.size(); ++i)
        if (rawLines.at(i).isEmpty())
            return i;
    return rawLines.size();
}

void TMail::Parse(const QList<QByteArray>& rawLines) {
    const qsizetype headerEnd = ReadHeaderBlock(rawLines);
    const qsizetype bodyStart = std::min(headerEnd + 1, rawLines.size());
    // A mail that never ends its header still gets a bounded header map. Copies of their own: the raw
    // lines may share the whole mail's buffer, which the mail must not keep.
    const QList<QByteArray> headerLines =
        TUtilityStrings::CopyLines(rawLines, 0, std::min<qsizetype>(headerEnd, MailLimits::kMaxHeaderLines));
    FRawHeaders.clear();
    if (TCharNkfConv::GetInstance().GetUseNkf()) {
        // The nkf road can fail; it fails here, with the warning, as it always has.
        FHeaderMap = BuildHeaderMap(headerLines);
        FHeaderMap.try_emplace(kContentTypeKey);
    } else {
        FHeaderMap.clear();
        FRawHeaders = ReadHeaders(headerLines, FHeaderCodePage);
    }
    const QString contentType = HeaderValues(kContentTypeKey).join(QLatin1Char(' ')).toLower();
    FCodePage = CodePageFromContentType(contentType);

    FBoundary.clear();
    TWrittenAttachments written;
    if (!GetBoundary().isEmpty())
        ParseMultipartBody(rawLines, bodyStart, contentType, written);
    else if (const QString mediaType = ContentMediaType(contentType);
             !mediaType.startsWith(QLatin1String("text/")))
        SaveSinglePartAttachment(rawLines, bodyStart, mediaType, written);
    else
        ParseTextBody(rawLines, bodyStart);
    written.Keep();

    MakeHeaderLines(headerLines);
}

void TMail::MakeHeaderLines(const QList<QByteArray>& headerLines) {
    FHeaderLines.clear();
    FRawHeaderLines = headerLines;
    // Decoded when first asked for: a conversion reads the header map, and decoding every line a
    // second time cost a conversion a tenth of its time. The nkf road can fail, and fails the mail
    // here as before.
    if (TCharNkfConv::GetInstance().GetUseNkf())
        DecodeHeaderLines();
}

void TMail::DecodeHeaderLines() const {
    for (const QByteArray& line : std::as_const(FRawHeaderLines))
        FHeaderLines.append(DecodeMimeHeader(line.left(MailLimits::kMaxHeaderLineBytes), FCodePage));
    FRawHeaderLines.clear();
}

THeaderMap TMail::BuildHeaderMap(const QList<QByteArray>& headerLines) {
    THeaderMap map;
    try {
        int codePage = kNoCodePage;
        TRawHeaderMap raw = ReadHeaders(headerLines, codePage);
        // In the map's order, so that a failure leaves the headers before it.
        std::sort(raw.begin(), raw.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, values] : raw)
            DecodeHeader(name, values, codePage, map[name]);
    } catch (const Exception& e) {
        UserInteraction().ShowWarning(e.Message());
    } catch (const std::exception& e) {
        UserInteraction().ShowWarning(QString::fromLocal8Bit(e.what()));
    }
    return map;
}

TMail::TRawHeaderMap TMail::ReadHeaders(const QList<QByteArray>& headerLines, int& codePage) {
    TRawHeaderMap raw;
    // The place of a key's values, added when new. A mail has a few keys, looked through one by one;
    // past that many (a hostile mail may have thousands) they are looked up in an index.
    constexpr size_t kFewKeys = 32;
    QHash<QString, size_t> index;
    auto place = [&raw, &index](const QString& key) {
        if (raw.size() <= kFewKeys) {
            for (size_t i = 0; i < raw.size(); ++i)
                if (raw[i].first == key)
                    return i;
        } else if (const auto found = index.constFind(key); found != index.cend()) {
            return *found;
        }
        raw.emplace_back(key, QList<QByteArray>());
        if (raw.size() == kFewKeys + 1)
            for (size_t i = 0; i < raw.size(); ++i)
                index.insert(raw[i].first, i);
        else if (raw.size() > kFewKeys + 1)
            index.insert(key, raw.size() - 1);
        return raw.size() - 1;
    };
    std::optional<size_t> current; // the header a folded line continues; none: the nameless one
    const qsizetype count = std::min<qsizetype>(headerLines.size(), MailLimits::kMaxHeaderLines);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray line = headerLines.at(i).left(MailLimits::kMaxHeaderLineBytes);
        const qsizetype nul = line.indexOf('\0');
        if (nul >= 0)
            line.truncate(nul);
        if (!line.isEmpty() && IsBlank(line.at(0))) {
            if (!current)
                current = place(QString());
            QList<QByteArray>& values = raw[*current].second;
            if (values.isEmpty())
                values.append(line);
            else
                Unfold(values.last(), line);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            current = place(QString());
            raw[*current].second.append(line);
            continue;
        }
        current = place(HeaderKey(line, colon));
        // A slice of the line rather than a copy of it.
        raw[*current].second.append(TUtilityStrings::SharedSlice(line, colon + 1, line.size() - colon - 1));
    }

    // Every map has a Content-Type, if empty.
    QStringList ctValues;
    for (const QByteArray& v : raw[place(kContentTypeKey)].second)
        ctValues.append(BytesToTextDetect(v));
    codePage = CodePageFromContentType(ctValues.join(QLatin1Char(' ')));
    return raw;
}

void TMail::DecodeHeader(const QString& key, const QList<QByteArray>& values, int codePage,
                         QStringList& out) {
    if (key == kSubjectKey) {
        // One value: a repeated Subject is joined on, without the blank after its colon (one written
        // without a blank keeps its first letter).
        QByteArray joined;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QByteArray& v = values.at(i);
            if (i > 0 && !v.isEmpty() && (v.at(0) == ' ' || v.at(0) == '\t'))
                joined += v.mid(1);
            else
                joined += v;
        }
        out.append(Platform::TrimBlank(DecodeMimeHeader(joined, codePage)));
        return;
    }
    for (const QByteArray& v : values)
        out.append(Platform::TrimBlank(DecodeMimeHeader(v, codePage)));
}

void TMail::ParseTextBody(const QList<QByteArray>& rawLines, qsizetype bodyStart) {
    const int kind = GetTransferKind(HeaderValues(kTransferEncodingKey));
    const qsizetype n = rawLines.size();
    if (kind == 1 || kind == 2) {
        QByteArray encoded;
        for (qsizetype i = bodyStart; i < n; ++i) {
            encoded += rawLines.at(i);
            if (kind == 2)
                encoded += "\r\n";
        }
        if (FCodePage == kNoCodePage)
            FCodePage = Utility::Common::TStringUtils::CheckCharset(encoded, kDetectBytes);
        const QByteArray bytes = kind == 1 ? DecodeBase64Text(encoded) : DecodeQuotedPrintableText(encoded);
        FBody = TUtilityStrings::SplitLine(BytesToText(bytes, FCodePage));
        return;
    }
    if (FCodePage == kNoCodePage)
        FCodePage = DetectCodePageOfLines(rawLines, bodyStart, n);
    FBody = LinesToText(rawLines, bodyStart, n, FCodePage);
}

void TMail::SaveSinglePartAttachment(const QList<QByteArray>& rawLines, qsizetype bodyStart,
                                     const QString& mediaType, TWrittenAttachments& written) {
    const QStringList* disposition = FindHeader(kDispositionKey);
    const QString name = GetAttachmentName(disposition, HeaderValues(kContentTypeKey));
    // Without a disposition only a named file (a PDF, say) is an attachment.
    if (!disposition && (name.isEmpty() || !IsFileMediaType(mediaType)))
        return;
    FAttachedFileNames.append(name);
    ++FAttachmentParts;
    if (FAttachmentFolder.isEmpty())
        return;
    const int kind = GetTransferKind(HeaderValues(kTransferEncodingKey));
    std::unique_ptr<TSaveAttachedFile> saver = CreateAttachedFileSaver(kind, name, FAttachmentFolder);
    written.Add(saver->GetFileName());
    if (kind == 1) {
        QByteArray all;
        for (qsizetype i = bodyStart; i < rawLines.size(); ++i)
            all += rawLines.at(i);
        saver->WriteRawLine(all);
    } else {
        for (qsizetype i = bodyStart; i < rawLines.size(); ++i)
            saver->WriteRawLine(rawLines.at(i));
    }
    saver->Finish();
}

void TMail::ParseMultipartBody(const QList<QByteArray>& rawLines, qsizetype bodyStart,
                               const QString& contentType, TWrittenAttachments& written) {
    const QString boundary = GetBoundary();
    const TMailMultipart::TDelimiter delimiter(boundary);
    const QString mediaType = ContentMediaType(contentType);
    TMailMultipart::TParseState state;
    state.partsLeft = MailLimits::kMaxParts;
    state.written = &written;
    state.digest = mediaType == QLatin1String("multipart/digest");
    QList<QByteArray> preamble;
    bool seenPart = false;
    qsizetype i = bodyStart;
    while (i < rawLines.size()) {
        const QByteArray& line = rawLines.at(i);
        if (delimiter.IsClose(line))
            break;
        if (delimiter.IsOpen(line)) {
            seenPart = true;
            if (state.partsLeft <= 0) {
                ++i;
                continue;
            }
            FParts.push_back(TMailMultipart::Parse(rawLines, boundary, i, FAttachmentFolder, state));
            continue;
        }
        if (!seenPart)
            preamble.append(line);
        ++i;
    }

    if (!SelectBodyPart(FParts, mediaType, FParseOption, FBody))
        for (const QByteArray& line : preamble)
            FBody.append(BytesToText(line, FCodePage));
    CollectAttachedFileNames(FParts);
    FAttachmentParts += state.attachments;
}

bool TMail::SelectBodyPart(const std::vector<TMailMultipart>& parts, const QString& mediaType,
                           const TParseOption& option, QStringList& body) {
    if (mediaType == QLatin1String("multipart/report")) {
        if (parts.empty())
            return false;
        body = parts.front().BodyText();
        return true;
    }
    const TMailMultipart* plain = nullptr;
    const TMailMultipart* html = nullptr;
    if (VisitBodyParts(parts, mediaType, option, body, plain, html))
        return true;
    const TMailMultipart* first = option.ParseBodyHtml == 1 ? html : plain;
    const TMailMultipart* second = option.ParseBodyHtml == 1 ? plain : html;
    if (first) {
        body = first->BodyText();
        return true;
    }
    if (second) {
        body = second->BodyText();
        return true;
    }
    return false;
}

bool TMail::VisitBodyParts(const std::vector<TMailMultipart>& parts, const QString& mediaType,
                           const TParseOption& option, QStringList& body, const TMailMultipart*& plain,
                           const TMailMultipart*& html) {
    for (const TMailMultipart& part : parts) {
        if (part.HeaderMap.count(kDispositionKey))
            continue;
        if (!plain && part.MediaType == QLatin1String("text/plain")) {
            plain = &part;
            continue;
        }
        if (!html && part.MediaType == QLatin1String("text/html"))
            html = &part;
        if (part.Parts.empty())
            continue;
        // A nested mixed part holds more of the mail in its order (signed mail wraps the whole mail in
        // one): its parts are candidates in their place, and an earlier text part still wins.
        if (part.MediaType == QLatin1String("multipart/mixed")) {
            if (VisitBodyParts(part.Parts, mediaType, option, body, plain, html))
                return true;
        } else if (SelectBodyPart(part.Parts, mediaType, option, body)) {
            return true;
        }
    }
    return false;
}

void TMail::CollectAttachedFileNames(const std::vector<TMailMultipart>& parts) {
    for (const TMailMultipart& part : parts) {
        if (!part.FileName.isEmpty())
            FAttachedFileNames.append(part.FileName);
        else
            CollectAttachedFileNames(part.Parts);
    }
}
