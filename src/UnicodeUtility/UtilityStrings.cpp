/*
 * Splits, searches, trims, wraps, escapes and converts texts, often in twin forms for QString and
 * QByteArray. The public overloads for splitting and multi-delimiter search are thin: they pass
 * both string types to the templates in the unnamed namespace, where the rules for empty pieces
 * and ties are kept. Positions handed to callers count from 1, with 0 for not found, while the
 * code inside counts from 0. Line splitting of bytes can avoid copies: the lines then point into
 * one reference-counted block, which SharedSlice hands out. Width-dependent cutting and wrapping
 * rest on ICU's East Asian width, and caller-supplied patterns for matching go through one cached
 * expression per thread.
 */
#include "UtilityStrings.h"
#include "StringUtility.h"

#include "CodePageConv.h"
#include "Exceptions.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// ---- splitting, shared by texts and byte strings

template <typename S> using ListOf = QList<S>;

// Appends a last piece even when it is empty: "a,b," split at "," gives "a", "b" and "", and an
// empty text gives one empty piece. An empty separator never matches, so the whole text comes back
// as the single piece. With ret, each piece keeps the separator that ended it.
template <typename S> ListOf<S> SplitOne(const S& text, const S& sep, bool ret) {
    ListOf<S> out;
    qsizetype pos = 0;
    if (!sep.isEmpty()) {
        for (qsizetype p; (p = text.indexOf(sep, pos)) >= 0; pos = p + sep.size())
            out.append(text.mid(pos, p - pos + (ret ? sep.size() : 0)));
    }
    out.append(pos >= text.size() ? S() : text.mid(pos));
    return out;
}

// Earliest delimiter at or after `from`; `next` caches each delimiter's next position so a long text is
// scanned once per delimiter rather than once per piece.
template <typename S>
qsizetype NextDelimiter(const S& text, const ListOf<S>& seps, qsizetype from, std::vector<qsizetype>& next,
                        qsizetype* which) {
    // A result of -1 means no delimiter is left, and *which is then not written.
    qsizetype best = -1;
    for (qsizetype i = 0; i < seps.size(); ++i) {
        // An empty delimiter would match at every position without moving the split forward, so it
        // is passed over.
        if (seps[i].isEmpty())
            continue;
        // In the cache -2 means not searched yet and -1 means no further occurrence, which is
        // never searched again. A cached position stays good as long as it is not before from,
        // because the caller only moves forward.
        if (next[i] == -2 || (next[i] >= 0 && next[i] < from))
            next[i] = text.indexOf(seps[i], from);
        // The strict comparison lets the delimiter that stands earlier in the list win a tie. A
        // list with both CR LF and CR must therefore name CR LF first, or the pair is split in
        // two.
        if (next[i] >= 0 && (best < 0 || next[i] < best)) {
            best = next[i];
            *which = i;
        }
    }
    return best;
}

// Unlike SplitOne, this drops an empty rest: "a,b;" split at "," and ";" gives "a" and "b", and an
// empty text gives an empty list. A list of exactly one separator goes to SplitOne and so does
// give the empty last piece.
template <typename S> ListOf<S> SplitMany(const S& text, const ListOf<S>& seps, bool ret) {
    if (seps.size() == 1)
        return SplitOne(text, seps.front(), ret);
    ListOf<S> out;
    std::vector<qsizetype> next(size_t(seps.size()), -2);
    qsizetype pos = 0, which = 0;
    for (qsizetype p; (p = NextDelimiter(text, seps, pos, next, &which)) >= 0;) {
        const qsizetype len = seps[which].size();
        out.append(text.mid(pos, p - pos + (ret ? len : 0)));
        pos = p + len;
    }
    if (pos < text.size())
        out.append(text.mid(pos));
    return out;
}

// SplitMany with CR LF, CR, LF in one pass.
template <typename S, typename Ch> ListOf<S> SplitLines(const S& text) {
    ListOf<S> out;
    const qsizetype n = text.size();
    const Ch* d = reinterpret_cast<const Ch*>(text.constData());
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Ch c = d[i];
        if (c != Ch('\r') && c != Ch('\n'))
            continue;
        out.append(text.mid(start, i - start));
        // CR LF counts as one break; without this step the LF would add an empty line after each
        // pair.
        if (c == Ch('\r') && i + 1 < n && d[i + 1] == Ch('\n'))
            ++i;
        start = i + 1;
    }
    // A break at the very end adds no empty line, but breaks in a row do give empty ones:
    // "a\n\nb\n" becomes "a", "" and "b".
    if (start < n)
        out.append(text.mid(start));
    return out;
}

// Position of the first CR or LF at or after from, n when none; sixteen bytes at a time where the
// processor allows, as mailbox lines are mostly long runs without either.
qsizetype FindLineBreak(const char* d, qsizetype from, qsizetype n) {
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // Only whole blocks of sixteen bytes inside the buffer are loaded; the up to fifteen bytes
    // left over go through the plain loop below.
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
        // Bit 0 of the mask belongs to the first byte of the block, so the count of trailing zeros
        // is the offset of the earliest break: a mask of 0x0028 gives i + 3.
        if (mask)
            return i + std::countr_zero(unsigned(mask));
    }
#endif
    for (; i < n; ++i)
        if (d[i] == '\r' || d[i] == '\n')
            return i;
    return n;
}

// Takes and returns positions counted from 1, with 0 for no match. The earliest match of any
// delimiter wins, and on a tie the one listed first. An offset below 1 is raised to 1 instead of
// being refused, as PosEx does.
template <typename S> int MultiPos(const S& text, const ListOf<S>& seps, int offset, S* found) {
    if (offset < 1)
        offset = 1;
    qsizetype best = -1, which = -1;
    for (qsizetype i = 0; i < seps.size(); ++i) {
        if (seps[i].isEmpty())
            continue;
        const qsizetype p = text.indexOf(seps[i], offset - 1);
        if (p >= 0 && (best < 0 || p < best)) {
            best = p;
            which = i;
        }
    }
    // The output is written on failure too, as an empty string, so a value from an earlier call
    // does not linger.
    if (found)
        *found = which >= 0 ? seps[which] : S();
    return int(best + 1);
}

// Takes the space and all control characters below it, plus the ideographic space U+3000. The
// no-break space U+00A0 is not trimmed.
inline bool IsTrimmed(QChar c) {
    return c.unicode() < 0x21 || c.unicode() == 0x3000;
}

// Reads the code point at i (a lone surrogate stands for itself) and its length in UTF-16 units.
inline char32_t CodePointAt(const QString& s, qsizetype i, int* units) {
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    *units = 1;
    return c.unicode();
}

inline int Columns(TEastAsianWidth w) {
    // Japanese systems draw ambiguous characters wide.
    return (w == eawFullwidth || w == eawWide || w == eawAmbiguous) ? 2 : 1;
}

inline int HexValue(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Folds A to F onto a to f by setting one bit: "F" is 0x46 and becomes 0x66, which gives 15.
    c |= 0x20;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Patterns are compiled once per thread and reused while the caller passes the same one.
const QRegularExpression& CachedRegex(const QString& pattern, QRegularExpression::PatternOptions options) {
    // Holds just the last pattern, so callers that alternate between two patterns compile on each
    // call. The returned reference is to this shared object; the next call on the same thread with
    // another pattern changes what it refers to.
    thread_local QRegularExpression re;
    if (re.pattern() != pattern || re.patternOptions() != options) {
        re.setPattern(pattern);
        re.setPatternOptions(options);
    }
    // Checked on each call, not only after compiling, because an invalid pattern stays in the
    // cache and would pass unnoticed the second time.
    if (!re.isValid())
        throw ERegularExpressionError(re.errorString());
    return re;
}

} // namespace

// ---- enumerator

bool TRawByteStringsEnumerator::MoveNext() {
    // Stops at the last index instead of stepping past it, so further calls at the end keep
    // returning false and leave FIndex alone.
    if (FIndex >= FStrings.size() - 1)
        return false;
    ++FIndex;
    return true;
}

// ---- splitting and searching

TStringDynArray TUtilityStrings::Split(const QString& Text, const QString& Sep, bool Ret) {
    return SplitOne(Text, Sep, Ret);
}
TRawByteStringDynArray TUtilityStrings::Split(const QByteArray& Text, const QByteArray& Sep, bool Ret) {
    return SplitOne(Text, Sep, Ret);
}
TStringDynArray TUtilityStrings::Split(const QString& Text, const TStringDynArray& Sep, bool Ret) {
    return SplitMany<QString>(Text, Sep, Ret);
}
TRawByteStringDynArray TUtilityStrings::Split(const QByteArray& Text, const TRawByteStringDynArray& Sep,
                                              bool Ret) {
    return SplitMany<QByteArray>(Text, Sep, Ret);
}
TStringDynArray TUtilityStrings::SplitLine(const QString& Text) {
    return SplitLines<QString, char16_t>(Text);
}
TRawByteStringDynArray TUtilityStrings::SplitLine(const QByteArray& Text) {
    return SplitLines<QByteArray, char>(Text);
}

// Cuts Text into lines that point into its own memory instead of copying them. Text is changed by
// this: each break's first byte becomes NUL, so the caller must not read it as the original text
// afterwards. The lines are the same as those of SplitLine, including none for an empty text.
TRawByteStringDynArray TUtilityStrings::SplitLineShared(QByteArray& Text) {
    const qsizetype n = Text.size();
    if (n == 0)
        return {};
    char* d = Text.data(); // detaches now, before any line shares it: the breaks are overwritten below
    // Sharing needs a reference-counted header to hold on to; where there is none, the lines are
    // copied instead.
    if (!Text.data_ptr().d_ptr())
        return SplitLine(Text);
    TRawByteStringDynArray out;
    // Room for every line at once: growing the list line by line moved it many times.
    out.reserve(qsizetype(std::count(d, d + n, '\n')) + 1);
    auto slice = [&](qsizetype start, qsizetype length) {
        out.emplaceBack(SharedSlice(Text, start, length));
    };
    qsizetype start = 0;
    for (qsizetype i = 0; (i = FindLineBreak(d, i, n)) < n; ++i) {
        const char c = d[i];
        // The NUL ends the line as it would end a byte string of its own. Writing here while
        // earlier lines already share the block is harmless to them, since the break lies outside
        // every slice. The old byte was saved in c because the CR LF test below still needs it.
        d[i] = '\0';
        slice(start, i - start);
        if (c == '\r' && i + 1 < n && d[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        slice(start, n - start); // ends at the buffer's own NUL
    return out;
}

// Copies the lines from First up to but not including End into one new block. The results hold on
// to that block alone, so a few lines can outlive a large buffer they were cut from without
// keeping it in memory. Both bounds must lie within Lines, with First not above End.
TRawByteStringDynArray TUtilityStrings::CopyLines(const TRawByteStringDynArray& Lines, qsizetype First,
                                                  qsizetype End) {
    qsizetype bytes = 0;
    for (qsizetype i = First; i < End; ++i)
        bytes += Lines.at(i).size() + 1;
    QByteArray block;
    block.reserve(bytes);
    for (qsizetype i = First; i < End; ++i)
        block.append(Lines.at(i)).append('\0');
    TRawByteStringDynArray out;
    out.reserve(End - First);
    // The offset moves on by the size of line i before i itself is raised, so the order in the
    // loop header matters. Lines of 3, 0 and 2 bytes lie at offsets 0, 4 and 5 in a block of 8,
    // each followed by its NUL.
    for (qsizetype i = First, at = 0; i < End; at += Lines.at(i).size() + 1, ++i)
        out.append(SharedSlice(block, at, Lines.at(i).size()));
    return out;
}

// Returns a byte array that points into Buffer's memory and counts as one more owner of it, so the
// memory lives until the last slice is gone. The slice ends in a NUL only if the caller has put
// one there. Changing a slice through the usual QByteArray calls detaches it first, as the block
// has several owners.
QByteArray TUtilityStrings::SharedSlice(QByteArray& Buffer, qsizetype Start, qsizetype Length) {
    Q_ASSERT(Start >= 0 && Length >= 0 && Start + Length <= Buffer.size());
    QByteArray::DataPointer& owner = Buffer.data_ptr();
    if (!owner.d_ptr())
        return Buffer.mid(Start, Length);
    // The DataPointer built from a raw header does not count itself, yet its destructor gives a
    // reference back. Without this step the block would be freed while other owners still use it.
    owner.d_ptr()->ref();
    // owner.data(), not Buffer.data(): that would detach the now shared buffer.
    return QByteArray(QByteArray::DataPointer(owner.d_ptr(), owner.data() + Start, Length));
}

int TUtilityStrings::MultiStrPos(const QString& Text, const TStringDynArray& Sep, int Offset,
                                 QString* Found) {
    return MultiPos<QString>(Text, Sep, Offset, Found);
}
int TUtilityStrings::MultiStrPos(const QByteArray& Text, const TRawByteStringDynArray& Sep, int Offset,
                                 QByteArray* Found) {
    return MultiPos<QByteArray>(Text, Sep, Offset, Found);
}

// Counts from 1: searching "b" in "abcb" from offset 3 gives 4. An empty SubStr or an offset
// outside 1 to the length of S gives 0, the same as no match.
int TUtilityStrings::PosEx(const QString& SubStr, const QString& S, int Offset) {
    if (SubStr.isEmpty() || Offset < 1 || Offset > S.size())
        return 0;
    return int(S.indexOf(SubStr, Offset - 1) + 1);
}

int TUtilityStrings::PosEx(const QByteArray& SubStr, const QByteArray& S, int Offset) {
    if (SubStr.isEmpty() || Offset < 1 || Offset > S.size())
        return 0;
    return int(S.indexOf(SubStr, Offset - 1) + 1);
}

// Gives the start of the last occurrence, counted from 1. The guard is needed because an empty
// SubStr would otherwise be found in any text.
int TUtilityStrings::RightPos(const QString& SubStr, const QString& Str) {
    if (SubStr.isEmpty())
        return 0;
    return int(Str.lastIndexOf(SubStr) + 1);
}

int TUtilityStrings::CountString(const QString& Str, const QString& SubStr) {
    // An empty SubStr matches everywhere and would move the loop below forward by nothing, so it
    // would never end.
    if (SubStr.isEmpty())
        return 0;
    int n = 0;
    // Each search resumes after the whole match, so overlaps are not counted: "aaaa" holds "aa"
    // twice.
    for (qsizetype p = 0; (p = Str.indexOf(SubStr, p)) >= 0; p += SubStr.size())
        ++n;
    return n;
}

int TUtilityStrings::CountString(const QByteArray& Str, const QByteArray& SubStr) {
    if (SubStr.isEmpty())
        return 0;
    int n = 0;
    for (qsizetype p = 0; (p = Str.indexOf(SubStr, p)) >= 0; p += SubStr.size())
        ++n;
    return n;
}

// ---- trimming and line ends

QString TUtilityStrings::DeleteLastReturn(const QString& Text) {
    // All CR and LF characters at the end go, not just one break: "a\r\n\r\n" becomes "a".
    qsizetype e = Text.size();
    while (e > 0 && (Text[e - 1] == u'\r' || Text[e - 1] == u'\n'))
        --e;
    return Text.left(e);
}

QString TUtilityStrings::Trim(const QString& S) {
    qsizetype b = 0, e = S.size();
    while (b < e && IsTrimmed(S[b]))
        ++b;
    // The bound is b, not 0, so a text of nothing but blanks ends with e equal to b and gives an
    // empty result.
    while (e > b && IsTrimmed(S[e - 1]))
        --e;
    return S.mid(b, e - b);
}

QString TUtilityStrings::TrimLeft(const QString& S) {
    qsizetype b = 0;
    while (b < S.size() && IsTrimmed(S[b]))
        ++b;
    return S.mid(b);
}

QString TUtilityStrings::TrimRight(const QString& S) {
    qsizetype e = S.size();
    while (e > 0 && IsTrimmed(S[e - 1]))
        --e;
    return S.left(e);
}

// Trims each line by itself and copies the breaks as they stand, so " a \r\n b" becomes "a\r\nb".
// The empty stretch between CR and LF is handled as a line of no characters and adds nothing.
QString TUtilityStrings::TrimMultiLine(const QString& S) {
    QString out;
    out.reserve(S.size());
    qsizetype start = 0;
    const qsizetype n = S.size();
    // Runs one step past the end so that the last line, which has no break after it, is trimmed
    // and copied too.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && S[i] != u'\r' && S[i] != u'\n')
            continue;
        qsizetype b = start, e = i;
        while (b < e && IsTrimmed(S[b]))
            ++b;
        while (e > b && IsTrimmed(S[e - 1]))
            --e;
        out.append(QStringView(S).mid(b, e - b));
        if (i < n)
            out += S[i];
        start = i + 1;
    }
    return out;
}

// Strips every AQuote at both ends, however many there are and whether or not they pair up. Quotes
// inside stay as they are, doubled ones included; ExtractQuoted is the one that resolves those.
QString TUtilityStrings::DequotedStr(const QString& S, QChar AQuote) {
    qsizetype b = 0, e = S.size();
    while (b < e && S[b] == AQuote)
        ++b;
    while (e > b && S[e - 1] == AQuote)
        --e;
    return S.mid(b, e - b);
}

QString TUtilityStrings::DeleteReturn(const QString& Text) {
    QString out = Text;
    out.remove(u'\r');
    out.remove(u'\n');
    return out;
}

QString TUtilityStrings::TrimNullText(const QString& S) {
    return Utility::Common::TStringUtilsText::TrimNullText(S);
}

// Removes U+0000 wherever it stands, not only at the ends.
QString Utility::Common::TStringUtilsText::TrimNullText(const QString& S) {
    QString out = S;
    out.remove(QChar(u'\0'));
    return out;
}

// Picks the line end that dominates. A lone LF or CR wins when it is at least as frequent as the
// pairs and more frequent than the other lone one; everything else, including a text without
// breaks, counts as CR LF. In "a\r\nb\nc" there is one pair and one lone LF, so the answer is LF.
template <typename S> static TReturnCode CheckReturnOf(const S& text) {
    qsizetype pairs = 0, cr = 0, lf = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            ++cr;
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++pairs;
        } else if (text[i] == '\n') {
            ++lf;
        }
    }
    // Both counters include the halves of the pairs, which are taken out again here.
    const qsizetype loneCr = cr - pairs, loneLf = lf - pairs;
    if (pairs <= loneLf && loneCr < loneLf)
        return IS_RETURN_LF;
    if (pairs <= loneCr && loneLf < loneCr)
        return IS_RETURN_CR;
    return IS_RETURN_CRLF;
}

TReturnCode TUtilityStrings::CheckReturn(const QString& S) {
    return CheckReturnOf(S);
}
TReturnCode TUtilityStrings::CheckReturn(const QByteArray& S) {
    return CheckReturnOf(S);
}

QString TUtilityStrings::Crlf2Br(const QString& S) {
    QString out = S;
    // The pair has to go first, or each CR LF would turn into two tags.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("<br />"));
    out.replace(u'\r', QStringLiteral("<br />"));
    out.replace(u'\n', QStringLiteral("<br />"));
    return out;
}

QString TUtilityStrings::DeleteBlankLine(const QString& S) {
    // Matches two or more breaks in a row, of which the replacement keeps the first:
    // "a\r\n\r\n\nb" becomes "a\r\nb". A lone CR is no break here, and a line holding only spaces
    // interrupts the run and stays.
    static const QRegularExpression blank(QStringLiteral("(\r\n|\n)(\r\n|\n)+"));
    if (S.isEmpty())
        return S;
    QString out = S;
    out.replace(blank, QStringLiteral("\\1"));
    return out;
}

// ---- joining and lists

QString TUtilityStrings::Join(const TStringDynArray& Strings, const QString& Sep) {
    return Strings.join(Sep);
}

QByteArray TUtilityStrings::Join(const TRawByteStringDynArray& Strings, const QByteArray& Sep) {
    return Strings.join(Sep);
}

// Consumes the enumerator from where it stands. The flag, not a test for an empty result, decides
// about the separator, so an empty first string still gets one after it.
QByteArray TUtilityStrings::Join(IRawByteStringsEnumerator& Enumerator, const QByteArray& Sep) {
    QByteArray out;
    bool first = true;
    while (Enumerator.MoveNext()) {
        if (!first)
            out += Sep;
        out += Enumerator.GetCurrent();
        first = false;
    }
    return out;
}

void TUtilityStrings::AddStringsFromStringDynArray(QStringList& Strings,
                                                   const TStringDynArray& StringDynArray) {
    Strings.append(StringDynArray);
}

void TUtilityStrings::StringListSwap(QStringList& Strings, int Index1, int Index2) {
    // Both indexes are checked before anything moves, so the list is unchanged when this throws.
    for (int i : {Index1, Index2})
        if (i < 0 || i >= Strings.size())
            throw EStringListError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(i));
    Strings.swapItemsAt(Index1, Index2);
}

bool TUtilityStrings::Has(const QList<int>& Ids, int Id) {
    return Ids.contains(Id);
}

// ---- widths

TEastAsianWidth TUtilityStrings::EastAsianWidth(char32_t c) {
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_FULLWIDTH:
        return eawFullwidth;
    case U_EA_HALFWIDTH:
        return eawHalfwidth;
    case U_EA_WIDE:
        return eawWide;
    case U_EA_NARROW:
        return eawNarrow;
    case U_EA_AMBIGUOUS:
        return eawAmbiguous;
    default:
        return eawNeutral;
    }
}

// Ambiguous characters count as single here, while Columns, and with it SetByteLength, gives them
// two columns.
bool TUtilityStrings::IsSingleLengthChar(char32_t c) {
    const TEastAsianWidth w = EastAsianWidth(c);
    return w != eawFullwidth && w != eawWide;
}

// Returns the longest beginning of S that fits into Count display columns, not bytes. A wide
// character that would stick out is left off whole: "aあb" with a Count of 2 gives "a". Stepping by
// code point keeps surrogate pairs together.
QString TUtilityStrings::SetByteLength(const QString& S, int Count) {
    int total = 0;
    for (qsizetype i = 0; i < S.size();) {
        int units = 1;
        const char32_t c = CodePointAt(S, i, &units);
        total += Columns(EastAsianWidth(c));
        if (total > Count)
            return S.left(i);
        i += units;
    }
    return S;
}

// Breaks by display column, not at word boundaries. With a LineLength of 4, "abcde" breaks after
// "d", while "abcあ" breaks already after "c" because the wide character needs two columns. A break
// goes in only when another character follows, so a text that exactly fills its line gets none at
// the end.
QString TUtilityStrings::WordRapSingleLine(const QString& S, int LineLength, const QString& LineFeed) {
    if (S.isEmpty() || LineLength <= 0)
        return S;
    QString out;
    out.reserve(S.size() + S.size() / LineLength * LineFeed.size() + 8);
    int column = 0;
    for (qsizetype i = 0; i < S.size();) {
        int units = 1;
        const char32_t c = CodePointAt(S, i, &units);
        switch (EastAsianWidth(c)) {
        case eawHalfwidth:
        case eawNarrow:
            if (column == LineLength) {
                out += LineFeed;
                column = 0;
            }
            column += 1;
            break;
        case eawFullwidth:
        case eawWide:
        case eawAmbiguous:
            if (column + 2 > LineLength) {
                out += LineFeed;
                column = 0;
            }
            column += 2;
            break;
        case eawNeutral:
            // A break already in the text starts the count anew. Other neutral characters take no
            // column, but one that meets a full line still moves to the next.
            if (c == U'\r' || c == U'\n') {
                column = 0;
            } else if (column == LineLength) {
                out += LineFeed;
                column = 0;
            }
            break;
        }
        out.append(QStringView(S).mid(i, units));
        i += units;
    }
    return out;
}

QString TUtilityStrings::WordRap(const QString& S, int LineLength, const QString& LineFeed) {
    // A text of several lines needs no splitting beforehand, because the count restarts at each CR
    // or LF.
    return WordRapSingleLine(S, LineLength, LineFeed);
}

// ---- URL and HTML

QByteArray TUtilityStrings::UrlDecode(const QByteArray& AStr) {
    QByteArray out;
    out.reserve(AStr.size());
    const qsizetype n = AStr.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = AStr[i];
        // A NUL ends the input, here as in HTTPEncode, and what follows it is dropped.
        if (c == '\0')
            break;
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // A doubled percent sign stands for a single one. This is tested before the hex
            // digits, so "%%41" gives "%41" and not "%A".
            if (i + 1 < n && AStr[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            // Two more bytes must follow the percent sign, so a text ending in "%4" throws. The
            // reported position counts from 1.
            if (i + 2 >= n)
                throw EConvertError(QStringLiteral("URL 形式 (%XX) でエンコードされた文字列 (位置 %1) "
                                                   "をデコードする際にエラーが発生しました")
                                        .arg(i + 1));
            const int hi = HexValue(static_cast<unsigned char>(AStr[i + 1]));
            const int lo = HexValue(static_cast<unsigned char>(AStr[i + 2]));
            if (hi < 0 || lo < 0)
                throw EConvertError(QStringLiteral("位置 %1 にある URL エンコードされた文字 (%2) は無効です")
                                        .arg(i + 1)
                                        .arg(QString::fromLatin1(AStr.mid(i, 3))));
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The loop's own step passes the percent
            // sign and the addition below passes the two digits.
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// CodePage applies to the characters that stand in AStr as such. The bytes from %XX sequences are
// taken as they are, and the result is still undecoded bytes.
QByteArray TUtilityStrings::UrlDecode(const QString& AStr, unsigned CodePage) {
    return UrlDecode(Platform::CodePages::Encode(AStr, CodePage));
}

// The text becomes bytes of the code page first, so one character can give several sequences: "あ"
// in 65001 becomes "%E3%81%82". The encoded form is pure ASCII, so reading it as Latin-1 loses
// nothing.
QString TUtilityStrings::UrlEncode(const QString& AStr, unsigned CodePage) {
    return QString::fromLatin1(HTTPEncode(Platform::CodePages::Encode(AStr, CodePage)));
}

// A space becomes "%20" and a plus sign "%2B", so UrlDecode, which reads "+" as a space, gives
// both back unchanged. The reserve covers the worst case of three output bytes for each input
// byte.
QByteArray TUtilityStrings::HTTPEncode(const QByteArray& AStr) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(AStr.size() * 3);
    for (char ch : AStr) {
        // With a signed char, bytes from 0x80 on would give negative indexes into the hex table.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0)
            break;
        if (c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
            (c >= 'a' && c <= 'z')) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Works character by character in one pass, so the "&" of an entity just written is not escaped
// again, as it could be with successive replacements.
QString TUtilityStrings::HtmlEscape(const QString& AStr) {
    QString out;
    out.reserve(AStr.size());
    for (QChar c : AStr) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Resolves each reference once and never looks at its own output again, so "&amp;lt;" becomes
// "&lt;" and not "<". Names must match in letter case, and references it does not know stay as
// text.
QString TUtilityStrings::HTMLUnescape(const QString& AStr) {
    static const struct {
        const char* name;
        char16_t ch;
    } kNamed[] = {{"amp", u'&'},      {"lt", u'<'},      {"gt", u'>'},       {"quot", u'"'},
                  {"apos", u'\''},    {"nbsp", 0x00A0},  {"copy", 0x00A9},   {"reg", 0x00AE},
                  {"yen", 0x00A5},    {"times", 0x00D7}, {"divide", 0x00F7}, {"hellip", 0x2026},
                  {"mdash", 0x2014},  {"ndash", 0x2013}, {"laquo", 0x00AB},  {"raquo", 0x00BB},
                  {"middot", 0x00B7}, {"trade", 0x2122}, {"euro", 0x20AC}};
    QString out;
    out.reserve(AStr.size());
    const qsizetype n = AStr.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (AStr[i] != u'&') {
            out += AStr[i];
            continue;
        }
        const qsizetype semi = AStr.indexOf(u';', i + 1);
        // At most eleven characters may stand between "&" and ";". This keeps a plain ampersand
        // from being paired with a semicolon far along in the text.
        if (semi < 0 || semi - i > 12) {
            out += AStr[i];
            continue;
        }
        const QStringView ref = QStringView(AStr).mid(i + 1, semi - i - 1);
        bool done = false;
        if (ref.startsWith(u'#') && ref.size() > 1) {
            bool ok = false;
            const uint code =
                (ref[1] == u'x' || ref[1] == u'X') ? ref.mid(2).toUInt(&ok, 16) : ref.mid(1).toUInt(&ok, 10);
            // Zero, values past the Unicode range and surrogates are no characters of their own,
            // so such references stay in the text unchanged.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t c = code;
                // Code points above 0xFFFF become a surrogate pair here, which a single QChar
                // could not hold.
                out += QString::fromUcs4(&c, 1);
                done = true;
            }
        } else {
            for (const auto& e : kNamed) {
                if (ref == QLatin1StringView(e.name)) {
                    out += QChar(e.ch);
                    done = true;
                    break;
                }
            }
        }
        // On success the scan skips to the semicolon. Otherwise only the "&" is copied and the
        // scan goes on right behind it, so a valid reference inside the rejected stretch is still
        // found: "&foo&lt;" becomes "&foo<".
        if (done)
            i = semi;
        else
            out += AStr[i];
    }
    return out;
}

// Drops everything from a "<" to the next ">" and keeps the text between tags: "a<b>c</b>d"
// becomes "acd". Entities are left alone.
QString TUtilityStrings::RemoveHtmlTag(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    qsizetype i = 0;
    const qsizetype n = Text.size();
    while (i < n) {
        const qsizetype open = Text.indexOf(u'<', i);
        if (open < 0)
            break;
        const qsizetype close = Text.indexOf(u'>', open + 1);
        if (close < 0)
            break; // a "<" that never closes stays as text
        out.append(QStringView(Text).mid(i, open - i));
        i = close + 1;
    }
    out.append(QStringView(Text).mid(i));
    return out;
}

// ---- small conversions and tests

QString TUtilityStrings::Capitalize(const QString& AStr) {
    // Lowers all ASCII letters first, then raises the first character only: "hELLO wORLD" becomes
    // "Hello world". Other letters are not changed.
    QString out = AStr;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    if (!out.isEmpty() && out[0] >= u'a' && out[0] <= u'z')
        out[0] = QChar(out[0].unicode() - 32);
    return out;
}

// Replaces characters that Windows forbids in file names with wide look-alikes and drops tabs and
// line breaks. Both slashes are replaced as well, so it suits a single name: "a/b" becomes one
// name, not a folder and a file.
QString TUtilityStrings::ConvertFileSystemName(const QString& Path) {
    QString out;
    out.reserve(Path.size());
    for (QChar c : Path) {
        switch (c.unicode()) {
        case u'\\':
            out += QChar(0xFFE5);
            break; // ￥
        case u'/':
            out += QChar(0xFF0F);
            break;
        case u':':
            out += QChar(0xFF1A);
            break;
        case u'*':
            out += QChar(0xFF0A);
            break;
        case u'?':
            out += QChar(0xFF1F);
            break;
        case u'"':
            out += QChar(0x201D);
            break; // ”
        case u'<':
            out += QChar(0xFF1C);
            break;
        case u'>':
            out += QChar(0xFF1E);
            break;
        case u'|':
            out += QChar(0xFF5C);
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reads the quoted part at the start of Src and ignores what follows its closing quote: "'a''b'c"
// with a single quote gives "a'b". Without a closing quote the text runs to the end; a Src that
// does not begin with Quote gives an empty result.
QString TUtilityStrings::ExtractQuoted(const QString& Src, QChar Quote) {
    if (Src.isEmpty() || Src[0] != Quote)
        return QString();
    QString out;
    for (qsizetype i = 1; i < Src.size(); ++i) {
        if (Src[i] == Quote) {
            if (i + 1 < Src.size() && Src[i + 1] == Quote) {
                out += Quote;
                ++i;
                continue;
            }
            break;
        }
        out += Src[i];
    }
    return out;
}

// Cuts out what lies between the two marks, "b" for "a[b]c" with "[" and "]". A mark that is empty
// or not found sets no limit on its side, so S comes back whole when neither occurs. ToStr is
// looked for only behind FromStr.
QString TUtilityStrings::GetRangeText(const QString& S, const QString& FromStr, const QString& ToStr) {
    QString rest = S;
    if (!FromStr.isEmpty()) {
        const qsizetype p = S.indexOf(FromStr);
        if (p >= 0)
            rest = S.mid(p + FromStr.size());
    }
    if (!ToStr.isEmpty()) {
        const qsizetype p = rest.indexOf(ToStr);
        if (p >= 0)
            rest.truncate(p);
    }
    return rest;
}

bool TUtilityStrings::IsAsciiOnly(const QByteArray& Text) {
    // The cast matters where char is signed: bytes from 0x80 on would be negative and pass the
    // test. An empty text counts as ASCII.
    return std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool TUtilityStrings::IsAsciiOnly(const QString& Text) {
    return std::all_of(Text.begin(), Text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Accepts only the digits 0 to 9, with no sign or blank, and does not look at the size: a true
// result does not mean the number fits an int.
bool TUtilityStrings::IsInt(const QString& Text) {
    return !Text.isEmpty() &&
           std::all_of(Text.begin(), Text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Takes http and https in lower case only, with at least one character after the slashes. A space
// or a character outside ASCII makes it fail.
bool TUtilityStrings::IsUrl(const QString& S) {
    static const QRegularExpression url(
        QStringLiteral("^https?(:\\/\\/[-\\_\\.!~\\*'\\(\\)a-zA-Z0-9;\\/\\?:\\@&=\\+\\$,%#]+)$"));
    return url.match(S).hasMatch();
}

// Changes only the bytes A to Z, whatever the locale; bytes from 0x80 on stay as they are.
QByteArray TUtilityStrings::LowerCase(const QByteArray& S) {
    QByteArray out = S;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return out;
}

QByteArray TUtilityStrings::UpperCase(const QByteArray& S) {
    QByteArray out = S;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return out;
}

TStringDynArray TUtilityStrings::ParseCommandLine(const QString& S) {
    TStringDynArray args;
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && (S[i] == u' ' || S[i] == u'\t'))
            ++i;
        if (i >= n)
            break;
        // Something other than a blank stands here, so an argument is appended in any case; a bare
        // pair of quotes gives an empty one.
        QString arg;
        bool quoted = false;
        while (i < n) {
            const QChar c = S[i];
            if (!quoted && (c == u' ' || c == u'\t'))
                break;
            // Backslashes are special only in front of a quote. There each two give one, and an
            // odd one left over makes the quote literal: three backslashes and a quote give one
            // backslash and a quote character. Elsewhere they stay as they are, so "C:\dir" needs
            // no doubling.
            if (c == u'\\') {
                qsizetype slashes = 0;
                while (i < n && S[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && S[i] == u'"') {
                    arg += QString(slashes / 2, u'\\');
                    if (slashes % 2) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg += QString(slashes, u'\\');
                }
                // After an even number the quote has not been consumed, so the next round treats
                // it as an opening or closing one.
                continue;
            }
            if (c == u'"') {
                // Inside quotes a doubled quote is a literal one.
                if (quoted && i + 1 < n && S[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                    continue;
                }
                // A quote switches the state without ending the argument, so a"b c"d is the single
                // argument "ab cd". One that is never closed runs to the end of the text.
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.append(arg);
    }
    return args;
}

QString TUtilityStrings::ToCommaText(const QString& S) {
    // Every run of digits gets a separator before each group of three from its right end, which is what
    // repeating the replacement of "([-+]?\d+)(\d\d\d)" by "$1,$2" until nothing changes gives.
    QString out;
    out.reserve(S.size() + S.size() / 3);
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n;) {
        if (!(S[i] >= u'0' && S[i] <= u'9')) {
            out += S[i++];
            continue;
        }
        qsizetype j = i;
        while (j < n && S[j] >= u'0' && S[j] <= u'9')
            ++j;
        const qsizetype len = j - i;
        for (qsizetype k = 0; k < len; ++k) {
            // The separator goes where the digits left are a multiple of three: "1234567" has 6
            // left at k = 1 and 3 left at k = 4, which gives "1,234,567". Testing k keeps "123"
            // from starting with one.
            if (k > 0 && (len - k) % 3 == 0)
                out += u',';
            out += S[i + k];
        }
        i = j;
    }
    return out;
}

// Widens half-width katakana and their punctuation only; ASCII letters and digits pass unchanged.
// The table follows the order of the half-width block, so subtracting 0xFF67 gives the index.
QString TUtilityStrings::ToZenkaku(const QString& AStr) {
    // Full-width forms of U+FF67 (ｧ) to U+FF9D (ﾝ).
    static const char16_t kSingles[] = u"ァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネ"
                                       u"ノハヒフヘホマミムメモヤユヨラリルレロワン";
    // Voiced forms of ｶ..ﾄ and ﾊ..ﾎ: the unvoiced full-width form plus one; semi-voiced ﾊ..ﾎ plus two.
    QString out;
    out.reserve(AStr.size());
    const qsizetype n = AStr.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = AStr[i].unicode();
        const char16_t next = i + 1 < n ? AStr[i + 1].unicode() : 0;
        if (next == 0xFF9E || next == 0xFF9F) { // ﾞ ﾟ
            const bool voiced = next == 0xFF9E;
            // Needs its own case because ヴ does not directly follow ウ in Unicode, so adding one
            // would give a different kana.
            if (voiced && c == 0xFF73) { // ｳﾞ
                out += QChar(0x30F4);
                ++i;
                continue;
            }
            // Both marks combine with the ﾊ row, but only the voiced one with ｶ to ﾄ. For ｶﾞ the
            // index is 15, カ is U+30AB, and one more is ガ; for ﾊﾟ, ハ is U+30CF, and two more is パ.
            // The mark is then skipped, as it is part of the result.
            if ((voiced && c >= 0xFF76 && c <= 0xFF84) || (c >= 0xFF8A && c <= 0xFF8E)) {
                out += QChar(kSingles[c - 0xFF67] + (voiced ? 1 : 2));
                ++i;
                continue;
            }
        }
        if (c >= 0xFF67 && c <= 0xFF9D) {
            out += QChar(kSingles[c - 0xFF67]);
            continue;
        }
        switch (c) {
        case 0xFF61:
            out += QChar(0x3002);
            break; // 。
        case 0xFF62:
            out += QChar(0x300C);
            break; // 「
        case 0xFF63:
            out += QChar(0x300D);
            break; // 」
        case 0xFF64:
            out += QChar(0x3001);
            break; // 、
        case 0xFF65:
            out += QChar(0x30FB);
            break; // ・
        // A sound mark gets here when it could not join the character before it, and becomes a
        // character of its own: ｱﾞ gives ア゛.
        case 0xFF9E:
            out += QChar(0x309B);
            break; // ゛
        case 0xFF9F:
            out += QChar(0x309C);
            break; // ゜
        default:
            out += QChar(c);
        }
    }
    return out;
}

// ---- regular expressions

bool TUtilityStrings::ValidateRegexp(const QString& Regex) {
    // Compiles an object of its own, so an invalid pattern gives false instead of an exception and
    // the thread's cached expression stays in place.
    return QRegularExpression(Regex).isValid();
}

// True for a match anywhere in S; a pattern that must cover the whole text has to bring its own
// anchors. An invalid one throws ERegularExpressionError.
bool TUtilityStrings::IsMatchRegex(const QString& S, const QString& Regex) {
    return CachedRegex(Regex, QRegularExpression::NoPatternOption).match(S).hasMatch();
}

QString TUtilityStrings::GetRegexText(const QString& S, const QString& Regex,
                                      QRegularExpression::PatternOptions Options) {
    return TRegexUtility::GetRegexText(S, Regex, Options);
}

// Lists the groups of the first match only, without the match as a whole. A group that took no
// part gives an empty entry if a later one did, but is missing at the end, so the list can be
// shorter than the number of groups in the pattern.
TStringDynArray TUtilityStrings::GetRegexTextList(const QString& S, const QString& Regex) {
    const QRegularExpressionMatch m = CachedRegex(Regex, QRegularExpression::NoPatternOption).match(S);
    TStringDynArray out;
    if (!m.hasMatch())
        return out;
    for (int i = 1; i <= m.lastCapturedIndex(); ++i)
        out.append(m.captured(i));
    return out;
}

QString TRegexUtility::GetRegexText(const QString& S, const QString& Regex,
                                    QRegularExpression::PatternOptions Options) {
    // Returns before the pattern is compiled, so an invalid one goes unreported while S is empty.
    if (S.isEmpty() || Regex.isEmpty())
        return QString();
    const QRegularExpressionMatch m = CachedRegex(Regex, Options).match(S);
    // A pattern without a group gives an empty result even where it matches, since only the first
    // group is returned.
    if (!m.hasMatch() || m.lastCapturedIndex() < 1)
        return QString();
    return m.captured(1);
}
