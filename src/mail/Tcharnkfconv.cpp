#include "Tcharnkfconv.h"

#include "Base64.h"
#include "CodePageConv.h"
#include "UtilityCommon.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

constexpr int kDetectBytes = 102400;

QString AnsiToText(const QByteArray& bytes) {
    return Utility::Common::TStringUtils::ToUnicode(bytes, uint16_t(Platform::CodePages::AnsiCodePage()));
}

QByteArray UpperAscii(QByteArray s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

} // namespace

TCharNkfConv& TCharNkfConv::GetInstance() {
    static TCharNkfConv instance;
    return instance;
}

bool TCharNkfConv::SetUseNkf(bool flag) {
    QMutexLocker lock(&mutex_);
    if (flag == UseNkf.load())
        return true;
    if (!flag) {
        UseNkf = false;
        nkf_.reset();
        return true;
    }
    Nkf::INkfPtr nkf = Nkf::CreateNkf(nkfPath_);
    if (!nkf->GetEnabled())
        return false;
    nkf_ = std::move(nkf);
    UseNkf = true;
    return true;
}

bool TCharNkfConv::GetUseNkf() const {
    // Asked for every header and body the conversion threads decode: no lock.
    return UseNkf.load();
}

QString TCharNkfConv::NkfToUnicodeString(const QByteArray& raw, int codePage) {
    QMutexLocker lock(&mutex_);
    if (!nkf_)
        throw Nkf::ENkfException(QStringLiteral("NKF32.DLL not found."));
    return nkf_->ToUnicodeString(raw, codePage);
}

QString TCharNkfConv::NkfB64HeaderDecodeString(const QByteArray& raw) {
    QMutexLocker lock(&mutex_);
    if (!nkf_)
        throw Nkf::ENkfException(QStringLiteral("NKF32.DLL not found."));
    return nkf_->B64HeaderDecodeString(raw);
}

void SetUseNkf32DLL(bool flag) {
    TCharNkfConv::GetInstance().SetUseNkf(flag);
}

QString BytesToText(const QByteArray& raw, int codePage) {
    TCharNkfConv& conv = TCharNkfConv::GetInstance();
    if (codePage == kNoCodePage || codePage == -1) {
        // Whatever the detection picks for printable ASCII reads it as it stands; most header
        // values are such text, and detecting is dear.
        if (!conv.GetUseNkf() && Platform::CodePages::IsPrintableAscii(raw))
            return QString::fromLatin1(raw);
        codePage = Utility::Common::TStringUtils::CheckCharset(raw, kDetectBytes);
    }
    if (conv.GetUseNkf() && Nkf::IsEnabledCodePage(codePage))
        return conv.NkfToUnicodeString(raw, codePage);
    return Utility::Common::TStringUtils::ToUnicode(raw, uint16_t(codePage));
}

QStringList LinesToText(const QList<QByteArray>& lines, int codePage) {
    return LinesToText(lines, 0, lines.size(), codePage);
}

QStringList LinesToText(const QList<QByteArray>& lines, qsizetype first, qsizetype end, int codePage) {
    first = std::max<qsizetype>(first, 0);
    end = std::min(end, lines.size());
    if (first >= end)
        return {};
    const auto begin = lines.begin() + first;
    const auto stop = lines.begin() + end;
    QStringList out;
    TCharNkfConv& conv = TCharNkfConv::GetInstance();
    if (end - first > 1 && conv.GetUseNkf() && Nkf::IsEnabledCodePage(codePage) && codePage != 1200 &&
        codePage != 1201) {
        bool plain = true;
        for (auto it = begin; plain && it != stop; ++it)
            plain = !it->contains('\n') && !it->contains('\r');
        if (plain) {
            QByteArray joined;
            for (auto it = begin; it != stop; ++it)
                joined += *it + '\n';
            out = conv.NkfToUnicodeString(joined, codePage).split(QLatin1Char('\n'));
            if (out.size() == end - first + 1 && out.last().isEmpty()) {
                out.removeLast();
                return out;
            }
            out.clear();
        }
    }
    out.reserve(end - first);
    for (auto it = begin; it != stop; ++it)
        out.append(BytesToText(*it, codePage));
    return out;
}

QString BytesToTextDetect(const QByteArray& raw) {
    return BytesToText(raw, kNoCodePage);
}

namespace {

// Charsets whose bytes are all below 0x80: header bytes above it cannot be written in them.
bool IsSevenBitCodePage(int codePage) {
    switch (codePage) {
    case 20127: // US-ASCII
    case 50220: // the ISO-2022-JP family
    case 50221:
    case 50222:
    case 50225: // ISO-2022-KR
    case 65000: // UTF-7
        return true;
    default:
        return false;
    }
}

// Header text outside encoded words: bytes beyond ASCII that form UTF-8 are UTF-8, as senders now
// write them whatever the body's charset; other bytes are read in the code page, as before. Mail
// programs write raw Shift_JIS or EUC-JP into the header of a mail whose body is ISO-2022-JP: such
// bytes are detected, as in a mail that names no charset.
QString HeaderBytesToText(const QByteArray& raw, int codePage) {
    const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii && raw.isValidUtf8())
        return QString::fromUtf8(raw);
    if (!ascii && IsSevenBitCodePage(codePage))
        codePage = kNoCodePage;
    return BytesToText(raw, codePage);
}

// The bytes of a B or Q encoded word of a charset the table knows; false for any other word, which
// decodes on its own.
bool EncodedWordBytes(const TCharNkfConv::TEncodedWord& word, int* codePage, QByteArray* bytes) {
    const uint16_t cp =
        Utility::Common::TCodePage::GetInstance().GetCodePage(QString::fromLatin1(word.Charset));
    if (cp == kNoCodePage)
        return false;
    if (word.Encoding == "Q") {
        QByteArray t = word.Text;
        t.replace('_', ' ');
        *bytes = DecodeQuotedPrintableText(t);
    } else if (word.Encoding == "B") {
        *bytes = DecodeBase64Text(word.Text);
    } else {
        return false;
    }
    *codePage = cp;
    return true;
}

} // namespace

QString DecodeMimeHeader(const QByteArray& raw, int codePage) {
    if (raw.isEmpty())
        return QString();
    if (codePage == -1)
        codePage = kNoCodePage;
    TCharNkfConv& conv = TCharNkfConv::GetInstance();
    if (conv.GetUseNkf() && Nkf::IsEnabledCodePage(codePage)) {
        const QString s = conv.NkfB64HeaderDecodeString(raw);
        if (!s.isEmpty())
            return s;
    }
    // Adjacent words of one charset and one encoding are decoded together, as mail readers do: senders
    // cut a text into words without regard to its characters, so a UTF-8 character or an ISO-2022-JP
    // escape sequence may run on into the next word.
    QString result;
    struct {
        int codePage = kNoCodePage;
        QByteArray encoding;
        QByteArray bytes;
        bool open = false;
    } run;
    const auto flush = [&] {
        if (run.open)
            result += BytesToText(run.bytes, run.codePage);
        run.open = false;
        run.bytes.clear();
    };
    // Positions instead of copies of the rest: a header full of "=?" stays linear.
    qsizetype pos = 0;
    const qsizetype n = raw.size();
    for (;;) {
        const qsizetype at = raw.indexOf("=?", pos);
        if (at < 0)
            break;
        // Unencoded text between words is read like the rest of the header, not as ANSI bytes, so raw
        // UTF-8 or JIS text before an encoded word is not garbled.
        if (at > pos) {
            flush();
            result += HeaderBytesToText(raw.mid(pos, at - pos), codePage);
        }
        const QByteArray word = FindEncodedWord(QByteArray::fromRawData(raw.constData() + at, n - at));
        if (word.isEmpty()) {
            flush();
            result += QStringLiteral("=?");
            pos = at + 2;
            continue;
        }
        pos = at + word.size();
        const TCharNkfConv::TEncodedWord parts = SplitEncodedWord(word);
        int wordCodePage = kNoCodePage;
        QByteArray bytes;
        if (EncodedWordBytes(parts, &wordCodePage, &bytes)) {
            if (!run.open || run.codePage != wordCodePage || run.encoding != parts.Encoding) {
                flush();
                run.open = true;
                run.codePage = wordCodePage;
                run.encoding = parts.Encoding;
            }
            run.bytes += bytes;
        } else {
            flush();
            result += DecodeEncodedWord(parts);
        }
        // A single blank between two encoded words is not part of the text.
        if (n - pos > 2 && raw.at(pos) == ' ' && raw.at(pos + 1) == '=' && raw.at(pos + 2) == '?' &&
            !FindEncodedWord(QByteArray::fromRawData(raw.constData() + pos + 1, n - pos - 1)).isEmpty())
            ++pos;
    }
    flush();
    if (pos < n)
        result += HeaderBytesToText(raw.mid(pos), codePage);
    return result;
}

QByteArray FindEncodedWord(const QByteArray& text) {
    if (!text.startsWith("=?"))
        return QByteArray();
    int marks = 0;
    for (qsizetype i = 2; i < text.size(); ++i) {
        if (text.at(i) != '?')
            continue;
        if (++marks == 3) {
            if (i + 1 < text.size() && text.at(i + 1) == '=')
                return text.left(i + 2);
            return QByteArray();
        }
    }
    return QByteArray();
}

TCharNkfConv::TEncodedWord SplitEncodedWord(const QByteArray& word) {
    TCharNkfConv::TEncodedWord w;
    w.Word = word;
    const qsizetype start = word.indexOf("=?");
    if (start < 0)
        return w;
    const qsizetype q1 = word.indexOf('?', start + 2);
    if (q1 < 0)
        return w;
    w.Charset = UpperAscii(word.mid(start + 2, q1 - start - 2));
    const qsizetype q2 = word.indexOf('?', q1 + 1);
    if (q2 < 0)
        return w;
    w.Encoding = UpperAscii(word.mid(q1 + 1, q2 - q1 - 1));
    const qsizetype end = word.indexOf("?=", q2 + 1);
    w.Text = end < 0 ? word.mid(q2 + 1) : word.mid(q2 + 1, end - q2 - 1);
    return w;
}

QString DecodeEncodedWord(const TCharNkfConv::TEncodedWord& word) {
    int codePage = kNoCodePage;
    QByteArray bytes;
    if (EncodedWordBytes(word, &codePage, &bytes))
        return BytesToText(bytes, codePage);
    if (Utility::Common::TCodePage::GetInstance().GetCodePage(QString::fromLatin1(word.Charset)) ==
        kNoCodePage)
        return AnsiToText(word.Word);
    return AnsiToText(word.Text);
}

QByteArray DecodeBase64Text(const QByteArray& text) {
    return TBase64::Decode(text);
}

QByteArray DecodeQuotedPrintableText(const QByteArray& text) {
    return TQuotedPrintable::Decode(text);
}

QByteArray DecodeQuotedPrintableLines(const QList<QByteArray>& lines) {
    QByteArray joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += lines.at(i);
    }
    return DecodeQuotedPrintableText(joined);
}
