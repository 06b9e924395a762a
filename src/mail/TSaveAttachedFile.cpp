#include "TSaveAttachedFile.h"

#include "Base64.h"
#include "CodePageConv.h"
#include "Exceptions.h"
#include "PrivateFiles.h"
#include "StringList.h"
#include "UtilityCodePage.h"
#include "UtilityCommon.h"
#include "UtilityStrings.h"

#include <QFileInfo>

#include <map>

namespace {

// Name used when the mail names no file.
const QString kDefaultName = QStringLiteral("添付ファイル");
// Room kept in a cut name for the number of a taken name, "(9999)".
constexpr int kNumberRoom = 6;
constexpr int kMaxNumber = 9999;

QString AsciiLower(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

// The value that starts at `pos`: up to the first ";" (and not past `end`, if given), trimmed, quotes
// removed at both ends.
QString ExtractValue(const QString& text, qsizetype pos, qsizetype end = -1) {
    QStringView v = QStringView(text).sliced(pos, (end < 0 ? text.size() : end) - pos);
    const qsizetype semi = v.indexOf(QLatin1Char(';'));
    if (semi >= 0)
        v.truncate(semi);
    return TUtilityStrings::DequotedStr(Platform::TrimBlank(v), QLatin1Char('"'));
}

bool IsExtendedValue(const QString& v) {
    const qsizetype first = v.indexOf(QLatin1Char('\''));
    return first >= 0 && v.indexOf(QLatin1Char('\''), first + 1) > first;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent escapes that are well formed are decoded; a broken one stays as written, so one bad escape
// does not cost the whole mail.
QByteArray LenientPercentDecode(const QByteArray& s) {
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s.at(i);
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && HexDigit(s.at(i + 1)) >= 0 && HexDigit(s.at(i + 2)) >= 0) {
            out += char(HexDigit(s.at(i + 1)) * 16 + HexDigit(s.at(i + 2)));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// `plusIsBlank`: a "+" is a blank, as in the file names of dispositions; otherwise it is itself.
QString DecodeExtendedValue(const QString& v, bool plusIsBlank) {
    const qsizetype first = v.indexOf(QLatin1Char('\''));
    const QString charset = v.left(first);
    QString rest = v.mid(first + 1);
    const qsizetype second = rest.indexOf(QLatin1Char('\''));
    if (second >= 0)
        rest = rest.mid(second + 1);
    const uint16_t cp = Utility::Common::TCodePage::GetInstance().GetCodePage(charset.toUpper());
    QByteArray encoded = Utility::Common::TStringUtils::UnicodeToAnsi(rest, 437);
    if (!plusIsBlank)
        encoded.replace('+', "%2B");
    QByteArray bytes;
    try {
        bytes = TUtilityStrings::UrlDecode(encoded);
    } catch (const EConvertError&) {
        bytes = LenientPercentDecode(encoded);
    }
    // Bytes the charset cannot read become U+FFFD, a half of a UTF-16 pair too: the name stays.
    QString name = Utility::Common::TStringUtils::ToUnicode(bytes, cp);
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (name.at(i).isSurrogate())
            name[i] = QChar(QChar::ReplacementCharacter);
    }
    return name;
}

// Cuts a name to `maxBytes` bytes of UTF-8 without splitting a character, keeping its extension when
// the extension itself is short.
QString CutToBytes(const QString& name, int maxBytes) {
    if (name.toUtf8().size() <= maxBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString ext = dot > 0 ? name.mid(dot) : QString();
    if (ext.toUtf8().size() > maxBytes / 2)
        ext.clear();
    QString base = ext.isEmpty() ? name : name.left(dot);
    const int budget = maxBytes - int(ext.toUtf8().size());
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < base.size(); ++i) {
        qsizetype len = 1;
        if (base.at(i).isHighSurrogate() && i + 1 < base.size() && base.at(i + 1).isLowSurrogate())
            len = 2;
        const int bytes = int(base.mid(i, len).toUtf8().size());
        if (used + bytes > budget)
            break;
        out += base.mid(i, len);
        used += bytes;
        i += len - 1;
    }
    return out + ext;
}

// Where `key` occurs in `lower` from `from` on; when `strict` only where it begins a parameter, so that
// "name=" is not found inside "filename=".
qsizetype FindKey(const QString& lower, const QString& key, bool strict, qsizetype from = 0) {
    for (qsizetype at = lower.indexOf(key, from); at >= 0; at = lower.indexOf(key, at + 1)) {
        if (!strict || at == 0)
            return at;
        const QChar before = lower.at(at - 1);
        if (before == QLatin1Char(';') || before == QLatin1Char(' ') || before == QLatin1Char('\t'))
            return at;
    }
    return -1;
}

// The pieces name*0=, name*1=, ... of a continued parameter joined in order up to the first one
// missing, each taken where it first occurs, its plain form before its starred one (name*0*=);
// `extended` tells whether a starred piece was taken. One pass over the text, so that a header of
// thousands of pieces stays quick; a value ends at the next piece's key at the latest, so that pieces
// without ";" between them do not each run to the end of the text.
QString JoinPieces(const QString& text, const QString& lower, const QString& name, bool strict,
                   bool& extended) {
    struct Span {
        qsizetype start = -1; // where the value starts
        qsizetype end = -1;
    };
    struct Piece {
        Span plain;
        Span star;
    };
    std::map<qint64, Piece> pieces;
    qsizetype* openEnd = nullptr; // the end of the value taken last, not yet bounded
    const QString stem = name + QLatin1Char('*');
    for (qsizetype at = FindKey(lower, stem, strict); at >= 0; at = FindKey(lower, stem, strict, at + 1)) {
        const qsizetype digits = at + stem.size();
        qsizetype i = digits;
        qint64 number = 0;
        while (i < lower.size() && i - digits < 9 && lower.at(i) >= QLatin1Char('0') &&
               lower.at(i) <= QLatin1Char('9'))
            number = number * 10 + (lower.at(i++).unicode() - '0');
        // A number as the key writes it: digits, no leading zero.
        if (i == digits || (lower.at(digits) == QLatin1Char('0') && i - digits > 1))
            continue;
        const bool star = i < lower.size() && lower.at(i) == QLatin1Char('*');
        if (star)
            ++i;
        if (i >= lower.size() || lower.at(i) != QLatin1Char('='))
            continue;
        if (openEnd)
            *openEnd = at;
        openEnd = nullptr;
        Span& span = star ? pieces[number].star : pieces[number].plain;
        if (span.start < 0) {
            span = {i + 1, lower.size()};
            openEnd = &span.end;
        }
    }
    QString joined;
    for (qint64 n = 0;; ++n) {
        const auto piece = pieces.find(n);
        if (piece == pieces.end())
            break;
        if (piece->second.plain.start < 0)
            extended = true;
        const Span& span = piece->second.plain.start >= 0 ? piece->second.plain : piece->second.star;
        joined += ExtractValue(text, span.start, span.end);
    }
    return joined;
}

// The value of the parameter `name` (lower case), in its plain, extended (name*=) or continued
// (name*0=, name*0*=, ...) form; the plain form wins wherever it stands. Empty when there is none.
// `strict` reads as RFC 2231 does: the key begins a parameter and a "+" is itself; the file name of a
// disposition is read as it always was, key anywhere and "+" a blank.
QString ReadParameter(const QString& text, const QString& name, bool strict) {
    const QString lower = AsciiLower(text);
    bool extended = false;
    QString value;
    const QString plainKey = name + QLatin1Char('=');
    const QString starKey = name + QStringLiteral("*=");
    qsizetype at = FindKey(lower, plainKey, strict);
    qsizetype keyLength = plainKey.size();
    if (at < 0) {
        at = FindKey(lower, starKey, strict);
        keyLength = starKey.size();
        extended = true;
    }
    if (at >= 0) {
        value = ExtractValue(text, at + keyLength);
    } else {
        extended = false;
        const QString accumulated = JoinPieces(text, lower, name, strict, extended);
        if (accumulated.isEmpty())
            return QString();
        value = ExtractValue(accumulated, 0);
    }
    // Only the starred parameter forms carry charset'language'%XX text; a plain value with two
    // apostrophes is a plain value.
    if (extended && IsExtendedValue(value))
        return DecodeExtendedValue(value, !strict);
    return value;
}

} // namespace

QString GetAttachedFileNameFromLines(const QStringList& values) {
    return GetAttachedFileName(values.join(QString()));
}

QString GetAttachedFileName(const QString& disposition) {
    return ReadParameter(disposition, QStringLiteral("filename"), false);
}

QString GetContentTypeName(const QString& contentType) {
    return ReadParameter(contentType, QStringLiteral("name"), true);
}

QString GetMimeParameter(const QString& text, const QString& name) {
    return ReadParameter(text, name, true);
}

QString GetAttachmentName(const QStringList* disposition, const QStringList& contentType) {
    const QString name = disposition ? GetAttachedFileNameFromLines(*disposition) : QString();
    return name.isEmpty() ? GetContentTypeName(contentType.join(QString())) : name;
}

// ---------------------------------------------------------------------------------------------------

QString TSaveAttachedFile::SafeFileName(const QString& name, int maxBytes) {
    QString n = name;
    const qsizetype cut = std::max(
        {n.lastIndexOf(QLatin1Char('\\')), n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char(':'))});
    if (cut >= 0)
        n = n.mid(cut + 1);
    static const QString reserved = QStringLiteral("<>:\"/\\|?*");
    for (QChar& c : n)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || reserved.contains(c))
            c = QLatin1Char('_');
    n = n.trimmed();
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        n = kDefaultName;
    return CutToBytes(n, maxBytes - kNumberRoom);
}

TSaveAttachedFile::TSaveAttachedFile(const QString& name, const QString& folder) {
    if (folder.isEmpty())
        return;
    // An attachment that cannot be written fails its mail, so the mail is not taken as converted.
    QString reason;
    if (!Platform::MakePrivateDir(folder, &reason))
        throw EInOutError(
            QStringLiteral("添付ファイルの保存先フォルダ %1 を作成できません。%2").arg(folder, reason));
    const QString dir = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const QString fileName = SafeFileName(name);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? fileName.left(dot) : fileName;
    const QString ext = dot >= 0 ? fileName.mid(dot) : QString();
    for (int i = 1; i <= kMaxNumber; ++i) {
        const QString path =
            dir + (i == 1 ? fileName : base + QLatin1Char('(') + QString::number(i) + QLatin1Char(')') + ext);
        auto file = std::make_unique<QFile>(path);
        // Exclusive create: an existing file, or a link planted under the name, is never opened.
        if (Platform::OpenPrivateFile(*file, QIODevice::WriteOnly | QIODevice::NewOnly)) {
            FStream = std::move(file);
            return;
        }
        const QFileInfo taken(path);
        if (!taken.exists() && !taken.isSymLink())
            throw EInOutError(
                QStringLiteral("添付ファイル %1 を作成できません。%2").arg(path, file->errorString()));
    }
    throw EInOutError(
        QStringLiteral("添付ファイル %1 を保存できません。同じ名前のファイルが%2個を超えています。")
            .arg(dir + fileName)
            .arg(kMaxNumber));
}

TSaveAttachedFile::~TSaveAttachedFile() = default;

QString TSaveAttachedFile::GetFileName() const {
    return FStream ? FStream->fileName() : QString();
}

void TSaveAttachedFile::Write(const QByteArray& bytes) {
    if (!FStream || bytes.isEmpty())
        return;
    if (FStream->write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("添付ファイル %1 に書き込めません。%2")
                              .arg(FStream->fileName(), FStream->errorString()));
}

// Base64 ----------------------------------------------------------------------------------------------

TSaveAttachedFileBase64::TSaveAttachedFileBase64(const QString& name, const QString& folder)
    : TSaveAttachedFile(name, folder) {}

void TSaveAttachedFileBase64::WriteLine(const QString& line) {
    WriteRawLine(TUtilityCodePage::UniToRaw(line));
}

void TSaveAttachedFileBase64::WriteRawLine(const QByteArray& line) {
    if (!FStream || line.isEmpty())
        return;
    // Groups of four may run across lines: only whole groups are decoded, the rest waits for the next
    // line.
    for (char c : line)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
            c == '/' || c == '=')
            FPending += c;
    const qsizetype whole = FPending.size() - FPending.size() % 4;
    if (whole == 0)
        return;
    Write(TBase64::Decode(FPending.left(whole)));
    FPending.remove(0, whole);
}

void TSaveAttachedFileBase64::Finish() {
    if (!FPending.isEmpty())
        Write(TBase64::Decode(FPending));
    FPending.clear();
}

// uuencode --------------------------------------------------------------------------------------------

TSaveAttachedFileUu::TSaveAttachedFileUu(const QString& name, const QString& folder)
    : TSaveAttachedFile(name, folder) {}

void TSaveAttachedFileUu::WriteLine(const QString& line) {
    WriteRawLine(TUtilityCodePage::UniToRaw(line));
}

void TSaveAttachedFileUu::WriteRawLine(const QByteArray& line) {
    if (!FStream || line.isEmpty())
        return;
    if (FState == 0) {
        if (line.startsWith("begin "))
            FState = 1;
        return;
    }
    if (FState != 1)
        return;
    if (line == "end") {
        FState = 2;
        return;
    }
    TUuencode::Decode(*FStream, line);
}

// plain lines -----------------------------------------------------------------------------------------

TSaveAttachedFileNon::TSaveAttachedFileNon(const QString& name, const QString& folder)
    : TSaveAttachedFile(name, folder) {}

void TSaveAttachedFileNon::WriteLine(const QString& line) {
    WriteRawLine(Utility::Common::TStringUtils::UnicodeToAnsi(line, 0));
}

void TSaveAttachedFileNon::WriteRawLine(const QByteArray& line) {
    // Empty lines are content too: a text attachment keeps its blank lines.
    if (!FStream)
        return;
    Write(line + "\r\n");
}

// quoted-printable ------------------------------------------------------------------------------------

TSaveAttachedFileQuotedPrintable::TSaveAttachedFileQuotedPrintable(const QString& name, const QString& folder)
    : TSaveAttachedFile(name, folder) {}

void TSaveAttachedFileQuotedPrintable::WriteLine(const QString& line) {
    WriteRawLine(TUtilityCodePage::UniToRaw(line));
}

void TSaveAttachedFileQuotedPrintable::WriteRawLine(const QByteArray& line) {
    if (!FStream)
        return;
    if (FLineBreakPending)
        Write("\r\n");
    // Blanks at the end of an encoded line were added in transport.
    qsizetype end = line.size();
    while (end > 0 && (line.at(end - 1) == ' ' || line.at(end - 1) == '\t'))
        --end;
    const bool soft = end > 0 && line.at(end - 1) == '=';
    if (soft)
        --end;
    QByteArray out;
    out.reserve(end);
    for (qsizetype i = 0; i < end; ++i) {
        const char c = line.at(i);
        if (c == '=' && i + 2 < end && HexDigit(line.at(i + 1)) >= 0 && HexDigit(line.at(i + 2)) >= 0) {
            out += char(HexDigit(line.at(i + 1)) * 16 + HexDigit(line.at(i + 2)));
            i += 2;
        } else {
            out += c;
        }
    }
    Write(out);
    FLineBreakPending = !soft;
}

std::unique_ptr<TSaveAttachedFile> CreateAttachedFileSaver(int transferKind, const QString& name,
                                                           const QString& folder) {
    switch (transferKind) {
    case 1:
        return std::make_unique<TSaveAttachedFileBase64>(name, folder);
    case 2:
        return std::make_unique<TSaveAttachedFileQuotedPrintable>(name, folder);
    case 3:
        return std::make_unique<TSaveAttachedFileUu>(name, folder);
    default:
        return std::make_unique<TSaveAttachedFileNon>(name, folder);
    }
}

TWrittenAttachments::~TWrittenAttachments() {
    for (const QString& path : std::as_const(FPaths))
        QFile::remove(path);
}

void TWrittenAttachments::Add(const QString& path) {
    if (!path.isEmpty())
        FPaths.append(path);
}
