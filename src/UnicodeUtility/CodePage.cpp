/*
 * Translates charset names into code page numbers and back, and gives the byte order mark of a
 * code page. Names pass through several tables: the instance's own alias groups, the labels of the
 * web, ICU's aliases and a short built-in list, where an earlier hit hides the later ones. The way
 * back asks a fixed list before ICU. The two directions are not exact inverses, because several
 * numbers share one name. The ICU and label maps are built on first use and kept for the rest of
 * the run.
 */
#include "CodePageConv.h"
#include "Exceptions.h"
#include "UtilityCommon.h"

#include <unicode/ucnv.h>

#include <QHash>

namespace Utility::Common {

namespace {

// ASCII letters only, as the charset names are compared.
QString AsciiUpper(const QString& s) {
    // QString::toUpper() would also map letters outside ASCII, such as the long s (U+017F) to "S",
    // and so let foreign text match an alias.
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 0x20);
    return out;
}

// The keys of WebLabels() and the names in kCharsetList are lower case, so a name has to pass
// through here before it is looked up there.
QString AsciiLower(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 0x20);
    return out;
}

// Charset names longer than this are no charset; they are not handed to ICU.
constexpr qsizetype kMaxCharsetName = 64;

// ICU's canonical converter name for a charset name, empty when ICU does not know it.
QByteArray IcuCanonical(const QByteArray& name) {
    // ICU functions return at once when the status passed in already holds a failure, so it starts
    // from zero here.
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getAlias(name.constData(), 0, &status);
    // For a name it does not know, ICU can return null without setting an error, so both the
    // status and the pointer are tested.
    return U_SUCCESS(status) && canonical ? QByteArray(canonical) : QByteArray();
}

// ICU's alias database standing in for the system's charset database: every name ICU resolves to
// the converter of one of these code pages gives that code page.
const QHash<QByteArray, uint16_t>& IcuCharsetCodePages() {
    // The map is keyed by ICU's canonical converter name, not by the name a mail carries. A lookup
    // must therefore go through IcuCanonical first, which brings all aliases of one converter to
    // the same key.
    static const QHash<QByteArray, uint16_t> map = [] {
        QHash<QByteArray, uint16_t> m;
        auto add = [&m](const QByteArray& icuName, uint16_t cp) {
            const QByteArray canonical = IcuCanonical(icuName);
            // The first code page added for a converter stays. This makes the order of the calls
            // below matter: a later code page that resolves to the same converter is ignored.
            if (!canonical.isEmpty() && !m.contains(canonical))
                m.insert(canonical, cp);
        };
        // Mail's own names for the Japanese code pages first.
        add("EUC-JP", 51932);
        // Of the ISO-2022-JP variants, 50220 is the one a name leads to here; 50221 and 50222 are
        // not added.
        add("ISO-2022-JP", 50220);
        add("UTF-16", 1200);
        add("UTF-32", 12000);
        // GB2312 under its EUC name: GBK holds it whole.
        add("EUC-CN", 936);
        std::vector<uint16_t> cps = {932, 20127, 65000, 65001, 1200,  1201,  12000, 12001, 874,  936,
                                     949, 950,   28603, 28605, 20866, 21866, 51949, 54936, 50225};
        for (uint16_t cp = 1250; cp <= 1258; ++cp)
            cps.push_back(cp);
        for (uint16_t cp = 28591; cp <= 28599; ++cp)
            cps.push_back(cp);
        // A code page for which ICU has no converter gives an empty canonical name and is left
        // out, so the list may hold more than the ICU in use supports.
        for (uint16_t cp : cps)
            add(Platform::CodePages::IcuName(cp), cp);
        return m;
    }();
    return map;
}

// The labels mail programs and browsers send, each with the code page that decodes it as browsers
// do. Where browsers read a label as a wider encoding, that one is taken: GB2312 as GBK, ISO-8859-1 as
// windows-1252, TIS-620 as windows-874, EUC-KR as its Windows superset. The names of US-ASCII stay
// US-ASCII.
const QHash<QString, uint16_t>& WebLabels() {
    static const QHash<QString, uint16_t> map = [] {
        // Grouped by code page for reading, then flattened below into one entry per label. Labels
        // must be written in lower case, or the lookup in CharsetToCodePage cannot find them.
        const struct {
            uint16_t codePage;
            std::initializer_list<const char*> labels;
        } groups[] = {
            {65001,
             {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
            {866, {"866", "cp866", "csibm866", "ibm866"}},
            {28592,
             {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
              "iso_8859-2:1987", "l2", "latin2"}},
            {28593,
             {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
              "iso_8859-3:1988", "l3", "latin3"}},
            {28594,
             {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
              "iso_8859-4:1988", "l4", "latin4"}},
            {28595,
             {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
              "iso_8859-5", "iso_8859-5:1988"}},
            {28596,
             {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
              "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
              "iso_8859-6", "iso_8859-6:1987"}},
            {28597,
             {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
              "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
            // The logical and the visual form decode alike.
            {28598,
             {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
              "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual", "csiso88598i",
              "iso-8859-8-i", "logical"}},
            {28600, {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
            {28603, {"iso-8859-13", "iso8859-13", "iso885913"}},
            {28604, {"iso-8859-14", "iso8859-14", "iso885914"}},
            {28605, {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
            {20866, {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
            {21866, {"koi8-ru", "koi8-u"}},
            {10000, {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
            {874, {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
            {1250, {"cp1250", "windows-1250", "x-cp1250"}},
            {1251, {"cp1251", "windows-1251", "x-cp1251"}},
            {1252,
             {"cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591",
              "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "windows-1252", "x-cp1252"}},
            {20127, {"ansi_x3.4-1968", "ascii", "us-ascii"}},
            {1253, {"cp1253", "windows-1253", "x-cp1253"}},
            {1254,
             {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
              "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
            {1255, {"cp1255", "windows-1255", "x-cp1255"}},
            {1256, {"cp1256", "windows-1256", "x-cp1256"}},
            {1257, {"cp1257", "windows-1257", "x-cp1257"}},
            {1258, {"cp1258", "windows-1258", "x-cp1258"}},
            {10007, {"x-mac-cyrillic", "x-mac-ukrainian"}},
            {936,
             {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58",
              "x-gbk"}},
            {54936, {"gb18030"}},
            {950, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
            {51932, {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
            {50220, {"csiso2022jp", "iso-2022-jp"}},
            {932,
             {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
            {949,
             {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
              "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
            {1201, {"unicodefffe", "utf-16be"}},
            {1200, {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
        };
        QHash<QString, uint16_t> m;
        for (const auto& g : groups)
            for (const char* label : g.labels)
                m.insert(QString::fromLatin1(label), g.codePage);
        return m;
    }();
    return map;
}

struct BuiltIn {
    const char* name;
    uint16_t codePage;
};

// The last resort of CharsetToCodePage, compared with a lower-cased name. It is the one table
// there that can give 10001.
constexpr BuiltIn kCharsetList[] = {
    {"shift_jis", 932},  {"ms_kanji", 932},      {"csshiftjis", 932}, {"cswindows31j", 932},
    {"shift-jis", 932},  {"x-ms-cp932", 932},    {"x-sjis", 932},     {"x-mac-japanese", 10001},
    {"us-ascii", 20127}, {"iso-2022-jp", 50220}, {"euc-jp", 51932},   {"utf-7", 65000},
    {"utf-8", 65001},
};

QString BuiltInCharset(uint16_t cp) {
    switch (cp) {
    // Code page 0 is named like 932.
    case 0:
    case 932:
        return QStringLiteral("shift_jis");
    case 10001:
        return QStringLiteral("x-mac-japanese");
    case 20127:
        return QStringLiteral("us-ascii");
    // Both numbers give the same name, so 20932 does not survive a round trip through
    // CharsetToCodePage, which answers "euc-jp" with 51932. In the same way 50222 comes back as
    // 50220.
    case 20932:
    case 51932:
        return QStringLiteral("euc-jp");
    case 50220:
    case 50222:
        return QStringLiteral("iso-2022-jp");
    case 50221:
        return QStringLiteral("csISO2022JP");
    case 65000:
        return QStringLiteral("utf-7");
    case 65001:
        return QStringLiteral("utf-8");
    default:
        return {};
    }
}

} // namespace

TCodePage::TCodePage() {
    // The groups stand in the order of their numbers sorted as text; searches visit them so.
    FCodePages = {
        {20127, {"ASCII", "US", "US-ASCII", "CODE"}},
        {20932,
         {"EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE", "CSEUCPKDFMTJAPANESE", "X-EUC", "X-EUC-JP",
          "EUCJIS", "EUC_JP", "EUCJP", "X-EUCJP", "EUC-JP"}},
        {50220, {"CSISO2022JP", "JIS", "ISO2022JP", "JIS_ENCODING", "CSJISENCODING", "ISO-2022-JP"}},
        {50221, {"_ISO-2022-JP"}},
        {65000, {"CSUNICODE11UTF7", "UNICODE-1-1-UTF-7", "X-UNICODE-2-0-UTF-7", "UTF7", "UTF-7"}},
        {65001, {"UNICODE-1-1-UTF-8", "UNICODE-2-0-UTF-8", "X-UNICODE-2-0-UTF-8", "UTF8", "UTF-8"}},
        {932,
         {"MS_KANJI", "CSSHIFTJIS", "CSWINDOWS31J", "SHIFT-JIS", "X-MS-CP932", "X-SJIS", "SJIS",
          "WINDOWS-31J", "SHIFT_JIS"}},
    };
    // Fills the index that GetCodePage uses for whole names, while GetCodePageFromString walks the
    // groups themselves. An alias added to a group above thus reaches both.
    for (Group& g : FCodePages) {
        g.aliases.sort(Qt::CaseInsensitive);
        for (const QString& alias : std::as_const(g.aliases)) {
            // GetCodePage folds its argument the same way; if one side changed, no alias would be
            // found.
            const QString key = alias.toCaseFolded();
            if (!FAliasIndex.contains(key)) // the first group's stays
                FAliasIndex.insert(key, g.codePage);
        }
    }
}

TCodePage& TCodePage::GetInstance() {
    // Built on the first call; the language makes that construction happen once even when threads
    // race for it.
    static TCodePage instance;
    return instance;
}

uint16_t TCodePage::GetCodePage(const QString& codeName) const {
    // The aliases are asked before the general lookup, and the two can differ: "EUC-JP" gives
    // 20932 here but 51932 from CharsetToCodePage. A name without an alias, such as "latin1",
    // falls through and gives 1252.
    const auto found = FAliasIndex.constFind(AsciiUpper(codeName).toCaseFolded());
    if (found != FAliasIndex.cend())
        return *found;
    return CharsetToCodePage(codeName);
}

uint16_t TCodePage::GetCodePageFromString(const QString& text) {
    const QString upper = AsciiUpper(text);
    // Looks for an alias anywhere inside the text, so "charset=utf-8" gives 65001. When several
    // aliases occur, the earlier group wins, whatever their position or length. The comparison is
    // case-sensitive, which is why the text is upper-cased first and the aliases are stored in
    // upper case.
    for (const Group& g : GetInstance().FCodePages)
        for (const QString& alias : g.aliases)
            if (upper.contains(alias))
                return g.codePage;
    return kUnknown;
}

uint16_t TCodePage::CharsetToCodePage(const QString& charSet) {
    const QString lower = AsciiLower(charSet);
    if (lower == QLatin1String("pdc"))
        return 50220;
    // The labels come before ICU so that the wider encoding is taken: "iso-8859-1" gives 1252
    // here, although 28591 is among the code pages offered to ICU's map.
    const auto& labels = WebLabels();
    if (auto it = labels.constFind(lower); it != labels.constEnd())
        return it.value();
    if (!lower.isEmpty() && lower.size() <= kMaxCharsetName) {
        bool ascii = true;
        // Allows 0x21 to 0x7E, so blanks and control characters are refused too. Without this test
        // toLatin1() would replace characters it cannot hold and ask ICU about a different name.
        for (QChar c : lower)
            ascii = ascii && c.unicode() > 0x20 && c.unicode() < 0x7F;
        if (ascii) {
            const QByteArray canonical = IcuCanonical(lower.toLatin1());
            if (!canonical.isEmpty()) {
                const auto& map = IcuCharsetCodePages();
                // A converter that ICU knows but the map lacks is no answer yet; the search goes
                // on with the built-in list.
                if (auto it = map.constFind(canonical); it != map.constEnd())
                    return it.value();
            }
        }
    }
    for (const BuiltIn& b : kCharsetList)
        if (lower == QLatin1String(b.name))
            return b.codePage;
    return kUnknown;
}

QString TCodePage::CodePageToCharset(uint16_t codePage) {
    // The Japanese code pages keep the names mail programs expect; others take ICU's MIME or IANA name.
    QString name = BuiltInCharset(codePage);
    // ICU is not asked for these, so its preferred spelling cannot replace the fixed one, such as
    // "csISO2022JP" for 50221.
    if (!name.isEmpty())
        return name;
    const QByteArray icu = Platform::CodePages::IcuName(codePage);
    if (icu.isEmpty())
        return {};
    // The MIME name is preferred, and the IANA name is taken when ICU has none for MIME. With
    // neither, the result is empty.
    for (const char* standard : {"MIME", "IANA"}) {
        // A fresh status for each standard, as a failure left from the first would make the second
        // call return at once.
        UErrorCode status = U_ZERO_ERROR;
        const char* s = ucnv_getStandardName(icu.constData(), standard, &status);
        if (U_SUCCESS(status) && s)
            return AsciiLower(QString::fromLatin1(s)).left(50);
    }
    return {};
}

QByteArray TCodePage::GetPreamble(uint16_t codePage) {
    switch (codePage) {
    case 65001:
        return QByteArray("\xEF\xBB\xBF", 3);
    case 1200:
        return QByteArray("\xFF\xFE", 2);
    case 1201:
        return QByteArray("\xFE\xFF", 2);
    default:
        break;
    }
    // Reached by code pages without a mark in the switch. A supported one, such as 932, gives an
    // empty array, while an unknown or unsupported one raises EEncodingError, so callers can tell
    // "no mark" from "no such code page".
    if (codePage == kUnknown || !Platform::CodePages::IsSupported(codePage))
        throw EEncodingError(QStringLiteral("コード ページ %1 はサポートされていません。").arg(codePage));
    return {};
}

} // namespace Utility::Common
