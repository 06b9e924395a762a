/*
 * Turns bytes in a numbered code page into text and back, using ICU tables where they fit and
 * hand-written loops for UTF-16, EUC-JP and ISO-2022-JP. Decode takes a shortcut for printable
 * ASCII, strips a byte order mark from UTF-8 or UTF-16, runs the coder for the page and then may
 * replace some symbols with the forms CP932 uses. Encode goes the other way and replaces symbols
 * before it converts. ICU converters live in a per-thread cache and carry state between calls, so
 * each conversion resets its converter first. The JIS tables are built once and shared by all
 * threads read-only.
 */
#include "CodePageConv.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace Platform::CodePages {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsEucCode(unsigned cp) {
    return cp == 20932 || cp == 51932;
}
bool IsJisCode(unsigned cp) {
    return cp == 50220 || cp == 50221 || cp == 50222;
}

// ---------------------------------------------------------------------------------------------
// ICU converters, opened once per thread and code page: opening one costs far more than a line.

struct Converter {
    // Stays null when ICU has no table for the key. The entry is kept all the same, so later
    // lookups give nullptr at once instead of trying to open the converter again.
    UConverter* conv = nullptr;
    // Set but not cleared by the callback, so IcuEncode must clear it before each conversion or an
    // earlier loss would be reported again.
    bool substituted = false; // set by the from-Unicode callback
    bool asciiAsIs = false;   // a stateless table that reads printable ASCII bytes as those characters
};

// Printable ASCII, tab, CR and LF: what header values and most text lines are made of. (IBM tables
// move some other control codes, so those are left to the table.)
inline bool IsPlainAscii(unsigned char b) {
    return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n';
}

// Whether plain ASCII text decodes to the same characters: only for stateless tables (no escape,
// shift or "+" sequences), checked byte by byte once per converter.
bool ReadsAsciiAsIs(UConverter* c) {
    // The type comes first because a stateful encoding can pass the byte test below and still read
    // a run of ASCII bytes as something else: in UTF-7 a "+" on its own proves nothing about the
    // "+" that opens a sequence.
    switch (ucnv_getType(c)) {
    case UCNV_SBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
    case UCNV_UTF8:
        break;
    default:
        return false;
    }
    for (int b = 0; b < 0x80; ++b) {
        // Other control codes may differ in the table without spoiling the shortcut, since
        // IcuDecodeRun takes it only for text made of plain ASCII bytes.
        if (!IsPlainAscii(static_cast<unsigned char>(b)))
            continue;
        const char byte = static_cast<char>(b);
        UChar u[2];
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(c);
        if (ucnv_toUChars(c, u, 2, &byte, 1, &status) != 1 || U_FAILURE(status) || u[0] != b)
            return false;
    }
    // Leaves the converter in its initial state after the probing, whatever the last byte did to
    // it.
    ucnv_resetToUnicode(c);
    return true;
}

bool IsPlainAscii(QByteArrayView bytes) {
    for (const char b : bytes)
        if (!IsPlainAscii(static_cast<unsigned char>(b)))
            return false;
    return true;
}

// ICU calls this for each character the target table cannot take. The context is the cache entry's
// Converter, which is how a loss gets back to IcuEncode.
void SubstituteAndNote(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                       int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                       UErrorCode* status) {
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR)
        static_cast<Converter*>(const_cast<void*>(context))->substituted = true;
    // The stock callback reads its own context as an option string, so it gets nullptr, which
    // means plain substitution, and not the Converter pointer.
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, codePoint, reason, status);
}

// Key of the converter used for JIS X 0212 characters (no Windows code page has them).
constexpr unsigned kJisX0212Key = 0x10000u + 212u;
// Keys of the converters that read text labelled GBK or Big5 as mail programs and browsers do: GBK
// as GB18030 (four-byte sequences included) with the single byte 80 as the euro sign, Big5 with the
// Hong Kong characters. Encoding stays with the Windows tables.
constexpr unsigned kGbkDecodeKey = 0x10000u + 936u;
constexpr unsigned kBig5DecodeKey = 0x10000u + 950u;

// Handles bytes the GB18030 table rejects. A lone 80 becomes U+20AC; anything else gets the usual
// replacement character. A byte 80 that is the second half of a valid double-byte character does
// not come here, because the table accepts the pair.
void GbkEuroByte(const void*, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                 UConverterCallbackReason reason, UErrorCode* status) {
    if ((reason == UCNV_ILLEGAL || reason == UCNV_UNASSIGNED) && length == 1 &&
        static_cast<unsigned char>(units[0]) == 0x80) {
        *status = U_ZERO_ERROR;
        // ICU enters the callback with an error status, which has to be cleared before the write,
        // or the write would do nothing and the conversion would stop here.
        const UChar euro = 0x20AC;
        ucnv_cbToUWriteUChars(args, &euro, 1, 0, status);
        return;
    }
    UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, reason, status);
}

// Maps a cache key to the ICU name to open. The special keys lie above 0xFFFF, so they cannot
// collide with a real code page number: 936 opens the Windows table used for encoding, while
// 0x10000 + 936 opens GB18030 for decoding.
QByteArray ConverterName(unsigned key) {
    switch (key) {
    case kJisX0212Key:
        return "EUC-JP";
    case kGbkDecodeKey:
        return "GB18030";
    case kBig5DecodeKey:
        return "Big5-HKSCS";
    default:
        return IcuName(key);
    }
}

// Owns the open converters of one thread. A pointer returned by Get is good until a later Get
// finds the cache full and clears it, so callers fetch a converter, use it and do not store it.
class ConverterCache {
public:
    ~ConverterCache() { Clear(); }

    // The converter for `key`, nullptr when ICU has none for it.
    Converter* Get(unsigned key) {
        for (Entry& e : entries_)
            if (e.key == key)
                return e.converter.conv ? &e.converter : nullptr;
        // The whole cache is dropped when full. Erasing a single entry would shift the ones behind
        // it, and their callbacks would then point at the wrong Converter.
        if (entries_.size() >= kMaxEntries)
            Clear();
        // The entry is added before anything can fail, so that a failed open is remembered too.
        // Its address is final from here on, which the callback context set below depends on.
        entries_.push_back(Entry{key, Converter{}});
        Entry& e = entries_.back();
        const QByteArray name = ConverterName(key);
        if (name.isEmpty())
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open(name.constData(), &status);
        if (U_FAILURE(status)) {
            ucnv_close(c);
            return nullptr;
        }
        // Windows writes "?" for a character the code page lacks.
        UErrorCode ignored = U_ZERO_ERROR;
        // Failures of this call are ignored: the converter then keeps the substitution character
        // of its own table.
        ucnv_setSubstChars(c, "?", 1, &ignored);
        status = U_ZERO_ERROR;
        ucnv_setFromUCallBack(c, SubstituteAndNote, &e.converter, nullptr, nullptr, &status);
        if (key == kGbkDecodeKey) {
            status = U_ZERO_ERROR;
            ucnv_setToUCallBack(c, GbkEuroByte, nullptr, nullptr, nullptr, &status);
        }
        e.converter.conv = c;
        // Probed after the callbacks are set, so that the answer holds for the converter as it
        // will be used.
        e.converter.asciiAsIs = ReadsAsciiAsIs(c);
        return &e.converter;
    }

private:
    // The vector never reallocates (reserved, cleared when full): each callback keeps a pointer to its entry.
    struct Entry {
        unsigned key;
        Converter converter;
    };
    static constexpr size_t kMaxEntries = 32;

    void Clear() {
        for (Entry& e : entries_)
            ucnv_close(e.converter.conv);
        // Clearing keeps or frees the storage as the library likes, so the capacity is asked for
        // again before the next entry goes in.
        entries_.clear();
        entries_.reserve(kMaxEntries);
    }

    // The first use needs the reserved capacity as well, hence the initializer; a default vector
    // would reallocate as it grows and leave the callbacks with dangling pointers.
    std::vector<Entry> entries_ = [] {
        std::vector<Entry> v;
        v.reserve(kMaxEntries);
        return v;
    }();
};

Converter* CachedConverter(unsigned key) {
    // An ICU converter must not be used by two threads at once. A cache per thread avoids a lock,
    // at the price of opening the same table once in each thread.
    thread_local ConverterCache cache;
    return cache.Get(key);
}

// Decodes a complete piece of text. The converter is told that the input ends here, so a character
// cut off at the end is dealt with now and not held over for the next call.
QString IcuDecode(UConverter* conv, QByteArrayView bytes) {
    ucnv_resetToUnicode(conv);
    // One unit more than there are bytes keeps the size above zero for empty input, so doubling it
    // always makes room.
    QString out(bytes.size() + 1, Qt::Uninitialized);
    UChar* begin = reinterpret_cast<UChar*>(out.data());
    UChar* target = begin;
    const char* source = bytes.data();
    const char* const sourceEnd = source + bytes.size();
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        // ICU advances both pointers, and keeps inside the converter any units that did not fit.
        // After an overflow the loop therefore goes on where it stopped, without a reset.
        ucnv_toUnicode(conv, &target, begin + out.size(), &source, sourceEnd, nullptr, true, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        const qsizetype done = target - begin;
        // Resizing may move the buffer, so the write position is saved as an offset and the
        // pointers are rebuilt from the new start. With 10 units full, the buffer grows to 20 and
        // writing resumes at unit 10.
        out.resize(out.size() * 2);
        begin = reinterpret_cast<UChar*>(out.data());
        target = begin + done;
    }
    out.truncate(target - begin);
    return out;
}

// Encodes a complete piece of text. *lossless is only ever lowered to false, so the caller sets it
// to true beforehand; a null pointer means that nobody asks.
QByteArray IcuEncode(Converter* c, QStringView text, bool* lossless) {
    ucnv_resetFromUnicode(c->conv);
    c->substituted = false;
    // A first guess only: a table that needs more bytes, such as four for one character, makes the
    // loop below enlarge it.
    QByteArray out(text.size() * 2 + 16, Qt::Uninitialized);
    char* begin = out.data();
    char* target = begin;
    const UChar* source = reinterpret_cast<const UChar*>(text.utf16());
    const UChar* const sourceEnd = source + text.size();
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(c->conv, &target, begin + out.size(), &source, sourceEnd, nullptr, true, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        const qsizetype done = target - begin;
        out.resize(out.size() * 2);
        begin = out.data();
        target = begin + done;
    }
    out.truncate(target - begin);
    if (lossless && c->substituted)
        *lossless = false;
    return out;
}

// ---------------------------------------------------------------------------------------------
// JIS X 0208 through the Windows-31J table, for EUC-JP and ISO-2022-JP. Built once.

constexpr int kJisCells = 94 * 94;

// Both directions of the 94 by 94 grid. The row byte 24 and cell byte 22 (hiragana A, U+3042) sit
// in toUnicode at 3 * 94 + 1 = 283, and fromUnicode[0x3042] holds 0x2422. Zero can mean "none"
// because the smallest real code is 0x2121.
struct JisTables {
    std::array<char16_t, kJisCells> toUnicode{}; // 0 = no character
    std::array<uint16_t, 0x10000> fromUnicode{}; // 0 = none, else (row byte << 8) | cell byte, 0x21-based
};

// JIS row/cell bytes (0x21-0x7E) to the Shift_JIS pair.
inline void JisToSjis(unsigned j1, unsigned j2, unsigned char* s) {
    // Two JIS rows share one Shift_JIS lead byte; odd rows take the lower half of the trail bytes,
    // even rows the upper. So 21 21 gives 81 40 and 22 21 gives 81 9F. Lead bytes jump from 9F to
    // E0 after row byte 5E, and the odd-row trail skips 7F: 5F gives 7E, 60 gives 80.
    s[0] = static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
    if (j1 & 1)
        s[1] = static_cast<unsigned char>(j2 + (j2 >= 0x60 ? 0x20 : 0x1F));
    else
        s[1] = static_cast<unsigned char>(j2 + 0x7E);
}

// The first caller builds the tables while other threads wait, as the language guarantees for a
// local static. They take about 145 KB, so they are built on the heap and not on the stack.
const JisTables& Tables() {
    static const std::unique_ptr<JisTables> tables = [] {
        auto t = std::make_unique<JisTables>();
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open(IcuName(932).constData(), &status);
        if (U_SUCCESS(status)) {
            // With the stop callback a pair that has no character ends in a failure status, so its
            // cell stays 0 and JisChar can report it. The default callback would hand back a
            // replacement character instead.
            ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1) {
                for (unsigned j2 = 0x21; j2 <= 0x7E; ++j2) {
                    unsigned char s[2];
                    JisToSjis(j1, j2, s);
                    UChar u[4];
                    status = U_ZERO_ERROR;
                    const int32_t n = ucnv_toUChars(c, u, 4, reinterpret_cast<const char*>(s), 2, &status);
                    if (U_FAILURE(status) || n != 1 || u[0] == 0xFFFD || u[0] == 0x1A)
                        continue;
                    // Every code that has a character is readable, duplicates included; only the
                    // way back is limited to one code per character.
                    t->toUnicode[(j1 - 0x21) * 94 + (j2 - 0x21)] = u[0];
                    // The lowest code wins: JIS row 2 before NEC row 13 before the NEC-selected IBM rows,
                    // as Windows encodes the duplicates.
                    if (t->fromUnicode[u[0]] == 0)
                        t->fromUnicode[u[0]] = static_cast<uint16_t>((j1 << 8) | j2);
                }
            }
        }
        ucnv_close(c);
        // The JIS forms the encoding fix produces for characters CP932 holds in another form.
        const std::pair<char16_t, uint16_t> jisForms[] = {{0x301C, 0x2141}, {0x2016, 0x2142},
                                                          {0x2212, 0x215D}, {0x00A2, 0x2171},
                                                          {0x00A3, 0x2172}, {0x00AC, 0x224C}};
        // Fills gaps only: a character the table already encodes keeps its code. These entries
        // serve EncodeEuc and EncodeJis, whose text has been through FixOutJis; that turns U+FF5E
        // into U+301C, for instance, which is then written as 2141.
        for (const auto& [u, code] : jisForms)
            if (t->fromUnicode[u] == 0)
                t->fromUnicode[u] = code;
        return t;
    }();
    return *tables;
}

// Both bytes must lie in 0x21-0x7E, which the callers check first; anything else would index
// outside the table.
inline char16_t JisChar(const JisTables& t, unsigned b1, unsigned b2) {
    const char16_t u = t.toUnicode[(b1 - 0x21) * 94 + (b2 - 0x21)];
    return u ? u : kReplacement;
}

// JIS X 0212 (EUC-JP's SS3 plane) through ICU's EUC-JP table; writes at most two units.
char16_t* DecodeJisX0212(unsigned b1, unsigned b2, char16_t* out) {
    // The two bytes come in the 7-bit form, so that EUC-JP and ISO-2022-JP text can share this.
    // They are put back into the EUC form, 8F and two bytes with the high bit set, because that is
    // what the ICU table reads: 30 21 becomes 8F B0 A1.
    Converter* c = CachedConverter(kJisX0212Key);
    if (!c) {
        *out++ = kReplacement;
        return out;
    }
    const char bytes[3] = {'\x8F', static_cast<char>(b1 | 0x80), static_cast<char>(b2 | 0x80)};
    UChar u[4];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c->conv, u, 4, bytes, 3, &status);
    if (U_FAILURE(status) || n < 1 || n > 2) {
        *out++ = kReplacement;
        return out;
    }
    for (int32_t i = 0; i < n; ++i)
        *out++ = u[i];
    return out;
}

inline bool InRange(unsigned char b, unsigned lo, unsigned hi) {
    return b >= lo && b <= hi;
}

// Reads one to three bytes per step and picks the plane by the lead byte. A malformed sequence
// costs one byte and gives one U+FFFD, so the next byte is looked at afresh: A4 41 becomes U+FFFD
// and "A", and the letter is not swallowed.
QString DecodeEuc(QByteArrayView bytes) {
    const JisTables& t = Tables();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    // One unit per input byte is enough: the longest sequence, three bytes after 8F, writes at
    // most two units.
    QString out(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = o;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
        } else if (b == 0x8E && i + 1 < n && InRange(p[i + 1], 0xA1, 0xDF)) {
            *o++ = static_cast<char16_t>(0xFF61 + (p[i + 1] - 0xA1));
            i += 2;
        } else if (b == 0x8F && i + 2 < n && InRange(p[i + 1], 0xA1, 0xFE) && InRange(p[i + 2], 0xA1, 0xFE)) {
            o = DecodeJisX0212(p[i + 1] & 0x7F, p[i + 2] & 0x7F, o);
            i += 3;
        } else if (InRange(b, 0xA1, 0xFE) && i + 1 < n && InRange(p[i + 1], 0xA1, 0xFE)) {
            *o++ = JisChar(t, b & 0x7F, p[i + 1] & 0x7F);
            i += 2;
        } else {
            *o++ = kReplacement;
            ++i;
        }
    }
    out.truncate(o - begin);
    return out;
}

// Walks the text as a state machine: escapes choose the set, and shift-out overlays katakana on it
// until shift-in. The three JIS page numbers are read alike, because text with either way of
// writing katakana is accepted whatever its label.
QString DecodeJis(QByteArrayView bytes) {
    enum class Set { Ascii, Kana, X0208, X0212 };
    const JisTables& t = Tables();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = o;
    Set set = Set::Ascii;
    bool shiftOut = false;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b == 0x1B) {
            // Bytes beyond the end read as 0, which matches no sequence, so an escape cut off at
            // the end falls through to the stray case without reading past the buffer.
            const unsigned char b1 = i + 1 < n ? p[i + 1] : 0;
            const unsigned char b2 = i + 2 < n ? p[i + 2] : 0;
            const unsigned char b3 = i + 3 < n ? p[i + 3] : 0;
            if (b1 == '(' && (b2 == 'B' || b2 == 'J' || b2 == 'H')) {
                // The Roman set J is treated as ASCII, so 5C stays a backslash and 7E a tilde. An
                // escape changes the set alone; an active shift-out remains in force.
                set = Set::Ascii;
                i += 3;
            } else if (b1 == '(' && b2 == 'I') {
                set = Set::Kana;
                i += 3;
            } else if (b1 == '$' && (b2 == '@' || b2 == 'B')) {
                set = Set::X0208;
                i += 3;
            } else if (b1 == '$' && b2 == '(' && (b3 == '@' || b3 == 'B')) {
                set = Set::X0208;
                i += 4;
            } else if (b1 == '$' && b2 == '(' && b3 == 'D') {
                set = Set::X0212;
                i += 4;
            } else if (b1 == '&' && b2 == '@') {
                i += 3; // announces JIS X 0208-1990; the designation follows
            } else {
                *o++ = b; // a stray escape is kept as it stands
                ++i;
            }
        } else if (b == 0x0E) {
            // The shift has its own flag and does not overwrite the set, so that shift-in goes
            // back to whichever set was designated before.
            shiftOut = true;
            ++i;
        } else if (b == 0x0F) {
            shiftOut = false;
            ++i;
        } else if (b == '\r' || b == '\n') {
            // Lines end in ASCII; a mail that forgot to switch back does not garble the next line.
            set = Set::Ascii;
            shiftOut = false;
            *o++ = b;
            ++i;
        } else if (b <= 0x20 || b == 0x7F) {
            *o++ = b;
            ++i;
        } else if (b >= 0x80) {
            *o++ = InRange(b, 0xA1, 0xDF) ? static_cast<char16_t>(0xFF61 + (b - 0xA1)) : kReplacement;
            // Eight-bit bytes are read as half-width katakana whatever set is active, and the
            // active set is left as it was.
            ++i;
        } else if (shiftOut || set == Set::Kana) {
            *o++ = b <= 0x5F ? static_cast<char16_t>(0xFF61 + (b - 0x21)) : kReplacement;
            // Seven-bit katakana run from 21 to 5F, giving U+FF61 to U+FF9F; the bytes 60 to 7E
            // have no character in this set.
            ++i;
        } else if (set == Set::X0208 || set == Set::X0212) {
            // The lead byte needs no check of its own: the branches above have already taken
            // everything outside 0x21-0x7E. If the second byte is missing or is a control, only
            // the lead byte is used up, so a line end still gets its turn to reset the state.
            if (i + 1 < n && InRange(p[i + 1], 0x21, 0x7E)) {
                if (set == Set::X0208)
                    *o++ = JisChar(t, b, p[i + 1]);
                else
                    o = DecodeJisX0212(b, p[i + 1], o);
                i += 2;
            } else {
                *o++ = kReplacement;
                ++i;
            }
        } else {
            *o++ = b;
            ++i;
        }
    }
    out.truncate(o - begin);
    return out;
}

// Half-width katakana U+FF61-U+FF9F in their full-width forms, for the code page without them.
constexpr char16_t kFullWidthKana[] =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホ"
    u"マミムメモヤユヨラリルレロワン゛゜";
// 63 characters and the terminating zero make 64 units. A character lost or added in the literal
// would shift every later katakana, and this stops the build instead.
static_assert(sizeof(kFullWidthKana) / sizeof(char16_t) == 0xFF9F - 0xFF61 + 2);

inline bool IsHalfWidthKana(char16_t u) {
    return u >= 0xFF61 && u <= 0xFF9F;
}

// Skips a whole surrogate pair so one character gives one "?".
inline qsizetype CharLength(QStringView s, qsizetype i) {
    return QChar::isHighSurrogate(s[i].unicode()) && i + 1 < s.size() &&
                   QChar::isLowSurrogate(s[i + 1].unicode())
               ? 2
               : 1;
}

// Writes ASCII as one byte, half-width katakana as 8E and a byte, and the rest as the JIS code
// with both high bits set: U+3042 has the code 2422 and goes out as A4 A2. Characters found only
// in JIS X 0212 are not written, although DecodeEuc reads them; they become "?".
QByteArray EncodeEuc(QStringView text, bool* lossless) {
    const JisTables& t = Tables();
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
        } else if (IsHalfWidthKana(u)) {
            out.append('\x8E');
            out.append(static_cast<char>(0xA1 + (u - 0xFF61)));
        } else if (const uint16_t code = t.fromUnicode[u]; code && !QChar::isSurrogate(u)) {
            out.append(static_cast<char>((code >> 8) | 0x80));
            out.append(static_cast<char>((code & 0xFF) | 0x80));
        } else {
            out.append('?');
            if (lossless)
                *lossless = false;
        }
        // An unencodable surrogate pair is stepped over as one character, giving one "?"; an
        // unpaired surrogate also gives one.
        i += CharLength(text, i);
    }
    return out;
}

// Emits an escape only where the set changes. The page number matters for half-width katakana
// alone: 50220 widens them, 50221 uses an escape, 50222 uses shift-out. U+3042 by itself becomes
// ESC $ B, 24 22, ESC ( B.
QByteArray EncodeJis(QStringView text, unsigned cp, bool* lossless) {
    enum class Set { Ascii, Kana, X0208 };
    const JisTables& t = Tables();
    QByteArray out;
    out.reserve(text.size() * 2 + 8);
    Set set = Set::Ascii;
    bool shiftOut = false;
    // A pending shift-in goes out before any escape or byte of the wanted set; otherwise the
    // reader would take what follows for katakana. The early return comes after it for that
    // reason: the set can be right while the shift is still on.
    auto select = [&](Set s) {
        if (shiftOut) {
            out.append('\x0F');
            shiftOut = false;
        }
        if (set == s)
            return;
        set = s;
        out.append(s == Set::Ascii ? "\x1B(B" : s == Set::Kana ? "\x1B(I" : "\x1B$B");
    };
    auto ascii = [&](char c) {
        select(Set::Ascii);
        out.append(c);
    };
    for (qsizetype i = 0; i < text.size();) {
        char16_t u = text[i].unicode();
        const qsizetype length = CharLength(text, i);
        i += length;
        if (u < 0x80) {
            // Line ends pass through here too, so each line is finished in ASCII, the state
            // DecodeJis assumes after a CR or LF.
            ascii(static_cast<char>(u));
            continue;
        }
        if (IsHalfWidthKana(u)) {
            const char kana = static_cast<char>(0x21 + (u - 0xFF61));
            if (cp == 50221) {
                select(Set::Kana);
                out.append(kana);
                continue;
            }
            if (cp == 50222) {
                select(Set::Ascii);
                if (!shiftOut) {
                    out.append('\x0E');
                    shiftOut = true;
                }
                out.append(kana);
                continue;
            }
            // The widened katakana goes on to the table lookup below like any other character. A
            // voicing mark stays a character of its own: half-width KA and its mark become two
            // full-width characters, not one GA.
            u = kFullWidthKana[u - 0xFF61];
        }
        // A pair is looked up as 0 and so becomes one "?". Looking up its high half would be
        // meaningless, as the table knows single units only.
        const uint16_t code = length == 1 && !QChar::isSurrogate(u) ? t.fromUnicode[u] : 0;
        if (!code) {
            ascii('?');
            if (lossless)
                *lossless = false;
            continue;
        }
        select(Set::X0208);
        out.append(static_cast<char>(code >> 8));
        out.append(static_cast<char>(code & 0xFF));
    }
    // The text must end in ASCII, so that whatever is appended to it is not read in the last set.
    select(Set::Ascii);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Mapping fixes.

inline char16_t FixInJis(char16_t u) {
    switch (u) {
    case 0x00A2:
        return 0xFFE0;
    case 0x00A3:
        return 0xFFE1;
    case 0x00AC:
        return 0xFFE2;
    case 0x2014:
        return 0x2015;
    case 0x2016:
        return 0x2225;
    case 0x203E:
        return 0xFFE3;
    case 0x2212:
        return 0xFF0D;
    case 0x301C:
        return 0xFF5E;
    default:
        return u;
    }
}

bool FixInApplies(unsigned cp) {
    switch (cp) {
    case 1200:
    case 1201:
    case 20932:
    case 50220:
    case 50221:
    case 50222:
    case 51932:
    case 65001:
        return true;
    default:
        return false;
    }
}

// Fixes the text in place; touches (and so copies) the data only when a character changes.
void ApplyFixIn(QString& s) {
    const char16_t* data = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    qsizetype i = 0;
    // 0xA2 is the lowest character FixInJis changes, so the comparison skips the switch for ASCII.
    // Adding a lower character there means lowering this bound.
    while (i < n && (data[i] < 0xA2 || FixInJis(data[i]) == data[i]))
        ++i;
    if (i == n)
        return;
    // The call to data() detaches a shared string, after which the read pointer above may refer to
    // the old copy; only the new pointer is used from here.
    char16_t* w = reinterpret_cast<char16_t*>(s.data());
    for (; i < n; ++i)
        w[i] = FixInJis(w[i]);
}

// Folds three kanji variants to the forms used in the output tables; both outgoing fixes end here.
inline char16_t FoldJisX0213(char16_t u) {
    switch (u) {
    case 0x525D:
        return 0x5265;
    case 0x5861:
        return 0x586B;
    case 0x9830:
        return 0x982C;
    default:
        return u;
    }
}

inline char16_t FixOutCp932(char16_t u) {
    switch (u) {
    case 0x2011:
    case 0x2012:
    case 0x2013:
        return 0x002D;
    case 0x2014:
        return 0x2015;
    case 0x203E:
        return 0xFFE3;
    case 0x2212:
    case 0xFE58:
    case 0xFE63:
        return 0xFF0D;
    default:
        return FoldJisX0213(u);
    }
}

// Mostly the reverse of FixInJis, so U+FF5E goes back to U+301C before the table lookup. Dashes do
// not all return: U+2014 becomes U+2015 in both directions, and U+2011 to U+2013 become a
// hyphen-minus.
inline char16_t FixOutJis(char16_t u) {
    switch (u) {
    case 0x2011:
    case 0x2012:
    case 0x2013:
        return 0x002D;
    case 0x2014:
        return 0x2015;
    case 0x203E:
        return 0xFFE3;
    case 0x2225:
        return 0x2016;
    case 0xFE58:
    case 0xFE63:
    case 0xFF0D:
        return 0x2212;
    case 0xFF5E:
        return 0x301C;
    case 0xFFE0:
        return 0x00A2;
    case 0xFFE1:
        return 0x00A3;
    case 0xFFE2:
        return 0x00AC;
    default:
        return FoldJisX0213(u);
    }
}

// U+20B9F as a surrogate pair, folded to U+53F1.
constexpr char16_t kFoldHigh = 0xD842, kFoldLow = 0xDF9F, kFoldTo = 0x53F1;

// Takes the fix as a template argument so it can be inlined into the loop. Text that needs no
// change is returned as the same shared string, without a copy.
template <char16_t (*Fix)(char16_t)> QString ApplyFixOut(const QString& s) {
    const char16_t* data = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && Fix(data[i]) == data[i] &&
           !(data[i] == kFoldHigh && i + 1 < n && data[i + 1] == kFoldLow))
        ++i;
    if (i == n)
        return s;
    QString out(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    std::memcpy(o, data, i * sizeof(char16_t));
    // The write index falls one behind the read index with each folded pair, so the result is at
    // most as long as the source and the buffer needs no growth.
    qsizetype k = i;
    for (; i < n; ++i) {
        if (data[i] == kFoldHigh && i + 1 < n && data[i + 1] == kFoldLow) {
            o[k++] = kFoldTo;
            ++i;
        } else {
            o[k++] = Fix(data[i]);
        }
    }
    out.truncate(k);
    return out;
}

// Only the one mark the caller dropped goes; QString::fromUtf8 would eat a second.
QString DecodeUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Builds each unit from single bytes, so neither the alignment of the data nor the byte order of
// the machine matters. Surrogates are copied unchecked. In little-endian order 41 00 42 gives "A"
// and, for the odd byte, U+FFFD.
QString DecodeUtf16(QByteArrayView bytes, bool bigEndian) {
    const qsizetype units = bytes.size() / 2;
    QString out(units + (bytes.size() & 1), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned lo = p[2 * i + (bigEndian ? 1 : 0)], hi = p[2 * i + (bigEndian ? 0 : 1)];
        o[i] = static_cast<char16_t>((hi << 8) | lo);
    }
    if (bytes.size() & 1)
        o[units] = kReplacement; // a cut last unit
    return out;
}

// Writes no byte order mark and copies unpaired surrogates as they are, so there is no loss to
// report.
QByteArray EncodeUtf16(QStringView text, bool bigEndian) {
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        o[2 * i + (bigEndian ? 1 : 0)] = static_cast<char>(u & 0xFF);
        o[2 * i + (bigEndian ? 0 : 1)] = static_cast<char>(u >> 8);
    }
    return out;
}

Converter* IcuConverter(unsigned cp) {
    return CachedConverter(cp);
}

// Used for decoding only. Encode goes through IcuConverter, so text labelled 936 is read with the
// wider GB18030 table but written with the Windows one.
Converter* IcuDecodingConverter(unsigned cp) {
    switch (cp) {
    case 936:
        return CachedConverter(kGbkDecodeKey);
    case 950:
        return CachedConverter(kBig5DecodeKey);
    default:
        return CachedConverter(cp);
    }
}

// The Hong Kong table gives four syllables with a diacritic as private-use characters; each is a
// letter followed by a combining mark.
void SplitBig5Syllables(QString& s) {
    static constexpr struct {
        char16_t privateUse;
        char16_t letter;
        char16_t mark;
    } kSyllables[] = {{0xF325, 0x00CA, 0x0304},
                      {0xF327, 0x00CA, 0x030C},
                      {0xF344, 0x00EA, 0x0304},
                      {0xF346, 0x00EA, 0x030C}};
    for (const auto& syllable : kSyllables) {
        const QChar pair[2] = {QChar(syllable.letter), QChar(syllable.mark)};
        // Must run after decoding, on the finished string: each hit grows it by one unit, which
        // the in-place fixes could not do.
        s.replace(QChar(syllable.privateUse), QString(pair, 2));
    }
}

QString IcuDecodeRun(Converter* c, QByteArrayView bytes) {
    // Most header values are plain ASCII; the table would only hand the bytes back.
    return c->asciiAsIs && IsPlainAscii(bytes) ? Widen(bytes) : IcuDecode(c->conv, bytes);
}

// The Windows-31J table of ICU carries an IBM control-code swap (1A, 1C and 7F trade places);
// code page 932 maps every C0 control and DEL to itself. These bytes never occur inside a
// double-byte character, so the text is converted in runs between them.
bool IsSwappedControl(char16_t u) {
    return u == 0x1A || u == 0x1C || u == 0x7F;
}

QString DecodeCp932(Converter* c, QByteArrayView bytes) {
    QString out;
    qsizetype start = 0;
    // Runs one step past the last byte, so that the final run is flushed by the same code as the
    // others. For 41 42 7F the first run is 41 42, then 7F is added as it stands, and the last
    // step finds nothing left.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && !IsSwappedControl(static_cast<unsigned char>(bytes[i])))
            continue;
        if (i > start)
            out += IcuDecodeRun(c, bytes.sliced(start, i - start));
        if (i < bytes.size())
            out += QChar(static_cast<unsigned char>(bytes[i]));
        start = i + 1;
    }
    return out;
}

QByteArray EncodeCp932(Converter* c, QStringView text, bool* lossless) {
    QByteArray out;
    qsizetype start = 0;
    // Splits at the same three controls as DecodeCp932, so they survive a round trip. Each run
    // reports its loss separately, and one lossy run makes the whole text lossy.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsSwappedControl(text[i].unicode()))
            continue;
        if (i > start) {
            bool runLossless = true;
            out += IcuEncode(c, text.sliced(start, i - start), &runLossless);
            if (lossless && !runLossless)
                *lossless = false;
        }
        if (i < text.size())
            out += static_cast<char>(text[i].unicode());
        start = i + 1;
    }
    return out;
}

} // namespace

// The page that number 0 stands for. The environment is read at the first call only, and a value
// that is not a number, is 0 or has no support gives 932.
unsigned AnsiCodePage() {
    static const unsigned cp = [] {
        bool ok = false;
        // IsSupported and IcuName are called while this static is being initialized, so neither
        // may call AnsiCodePage: entering the initialization again is undefined behaviour.
        const unsigned v = qEnvironmentVariable("KELTRA_ANSI_CODEPAGE").toUInt(&ok);
        return ok && v > 0 && v < kNone && IsSupported(v) ? v : 932u;
    }();
    return cp;
}

// An empty name means that ICU is not used for the page, either because it is coded by hand here
// (the EUC and JIS pages) or because ICU knows no such table.
QByteArray IcuName(unsigned cp) {
    switch (cp) {
    case 932:
        return "ibm-943_P15A-2003"; // Windows-31J: the NEC and IBM extensions as Windows maps them
    case 20127:
        return "US-ASCII";
    case 65000:
        return "UTF-7";
    case 65001:
        return "UTF-8";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 12000:
        return "UTF-32LE";
    case 12001:
        return "UTF-32BE";
    case 20932:
    case 51932:
    case 50220:
    case 50221:
    case 50222:
    case kNone:
    case 0:
        return {};
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 51949:
        return "EUC-KR";
    case 54936:
        return "GB18030";
    case 50225:
        return "ISO-2022-KR";
    case 936:
        return "windows-936-2000";
    case 949:
        return "windows-949-2000";
    case 950:
        return "windows-950-2000";
    case 874:
        return "windows-874-2000";
    default:
        break;
    }
    if (cp >= 28591 && cp <= 28605) {
        // The number follows from the page: 28591 gives ISO-8859-1 and 28605 gives ISO-8859-15.
        // Not every part exists, so ICU is asked for the name before it is returned.
        const QByteArray name = "ISO-8859-" + QByteArray::number(cp - 28590);
        UErrorCode status = U_ZERO_ERROR;
        return ucnv_countAliases(name.constData(), &status) > 0 && U_SUCCESS(status) ? name : QByteArray();
    }
    // Tries the Windows name first, so a page known under both prefixes gets the table that goes
    // by the Windows one: 1252 becomes windows-1252.
    for (const char* prefix : {"windows-", "ibm-"}) {
        const QByteArray name = prefix + QByteArray::number(cp);
        UErrorCode status = U_ZERO_ERROR;
        if (ucnv_countAliases(name.constData(), &status) > 0 && U_SUCCESS(status))
            return name;
    }
    return {};
}

bool IsSupported(unsigned cp) {
    // The hand-coded pages and 0 are listed apart because IcuName returns an empty name for them.
    return IsEucCode(cp) || IsJisCode(cp) || cp == 0 || !IcuName(cp).isEmpty();
}

// Gives one character per byte, U+0000 to U+00FF, so the original bytes can be recovered from the
// text.
QString Widen(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.data(), bytes.size());
}

// The copy shares its data with the argument until ApplyFixIn finds something to change.
QString MappingFixIn(const QString& text, unsigned codePage) {
    QString s = text;
    if (FixInApplies(codePage))
        ApplyFixIn(s);
    return s;
}

QString MappingFixOut(const QString& text, unsigned codePage) {
    if (codePage == 932)
        return ApplyFixOut<FixOutCp932>(text);
    if (IsEucCode(codePage) || IsJisCode(codePage))
        return ApplyFixOut<FixOutJis>(text);
    return text;
}

namespace {
// Code pages in which printable ASCII stands for itself, so that such text needs no converter.
bool ReadsAsciiAsIs(unsigned codePage) {
    // This list has to hold before any converter is opened; other pages find out through
    // asciiAsIs. The JIS pages may be here because the shortcut also demands printable bytes, and
    // an escape or shift byte is not one.
    switch (codePage == 0 ? AnsiCodePage() : codePage) {
    case 932:
    case 20932:
    case 50220:
    case 50221:
    case 50222:
    case 51932:
    case 65001:
        return true;
    default:
        return false;
    }
}

} // namespace

// The unsigned subtraction wraps, so one comparison covers both ends: 1F becomes a huge number, 7E
// gives 5E and passes, 7F gives 5F and fails. CR, LF and escape count as not printable; empty
// input gives true.
bool IsPrintableAscii(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    // A byte outside 0x20..0x7E other than a tab; tested 32 at a time without a branch, which the
    // compiler turns into vector code.
    const auto bad = [](unsigned char b) { return unsigned(b - 0x20u) > 0x5Eu && b != '\t'; };
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        bool any = false;
        for (qsizetype j = 0; j < 32; ++j)
            any |= bad(p[i + j]);
        if (any)
            return false;
    }
    for (; i < n; ++i)
        if (bad(p[i]))
            return false;
    return true;
}

// Dispatches on the page number. Malformed input does not fail: it shows up as replacement
// characters, and a page without a table yields one character per byte.
QString Decode(QByteArrayView bytes, unsigned codePage) {
    // Most header values and many body lines: no converter, no mapping fix to look for.
    if (ReadsAsciiAsIs(codePage) && IsPrintableAscii(bytes))
        return QString::fromLatin1(bytes);
    QString s;
    switch (codePage) {
    case kNone:
        return Widen(bytes);
    case 65001:
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        s = DecodeUtf8(bytes);
        break;
    case 1200:
    case 1201: {
        const bool big = codePage == 1201;
        if (bytes.startsWith(big ? "\xFE\xFF" : "\xFF\xFE"))
            bytes = bytes.sliced(2);
        s = DecodeUtf16(bytes, big);
        break;
    }
    case 20932:
    case 51932:
        s = DecodeEuc(bytes);
        break;
    case 50220:
    case 50221:
    case 50222:
        s = DecodeJis(bytes);
        break;
    default: {
        // Returns before a converter is looked up, so empty text does not open one.
        if (bytes.isEmpty())
            return {};
        unsigned cp = codePage == 0 ? AnsiCodePage() : codePage;
        Converter* c = IcuDecodingConverter(cp);
        if (!c && cp == 10001) {
            // Mac Japanese is Shift_JIS with a few symbols of its own; read through CP932, its text
            // comes out whole where widened bytes would be unreadable.
            cp = 932;
            c = IcuDecodingConverter(cp);
        }
        if (!c)
            return Widen(bytes); // no table for it: nothing is lost
        s = cp == 932 ? DecodeCp932(c, bytes) : IcuDecodeRun(c, bytes);
        // Tests the resolved page, so the split also happens when page 0 stands for 950.
        if (cp == 950)
            SplitBig5Syllables(s);
        break;
    }
    }
    if (FixInApplies(codePage))
        ApplyFixIn(s);
    return s;
}

// *lossless, when given, is set afresh for each call. It speaks of the conversion alone: a
// replacement made by the mapping fix, such as U+2013 becoming "-" for 932, does not count as a
// loss.
QByteArray Encode(QStringView text, unsigned codePage, bool* lossless) {
    if (lossless)
        *lossless = true;
    unsigned target = codePage == 0 ? AnsiCodePage() : codePage;
    if (target == 51932)
        target = 20932;
    // UTF-16 leaves before the mapping fix, so its text is written unit for unit.
    if (target == 1200 || target == 1201)
        return EncodeUtf16(text, target == 1201);
    const QString fixed = MappingFixOut(text.toString(), codePage);
    if (target == 65001)
        return fixed.toUtf8();
    if (IsEucCode(target))
        return EncodeEuc(fixed, lossless);
    if (IsJisCode(target))
        return EncodeJis(fixed, target, lossless);
    if (Converter* c = IcuConverter(target))
        return target == 932 ? EncodeCp932(c, fixed, lossless) : IcuEncode(c, fixed, lossless);
    // No table for it: Latin-1, the one encoding every byte-oriented reader takes.
    QByteArray out = fixed.toLatin1();
    // toLatin1 does not say whether it had to replace anything, so the characters are checked
    // here: any above U+00FF cannot have survived.
    if (lossless) {
        for (QChar ch : fixed)
            if (ch.unicode() > 0xFF) {
                *lossless = false;
                break;
            }
    }
    return out;
}

} // namespace Platform::CodePages
