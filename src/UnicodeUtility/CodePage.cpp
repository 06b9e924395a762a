#include "CodePageConv.h"
#include "Exceptions.h"
#include "UtilityCommon.h"

#include <unicode/ucnv.h>

#include <QHash>

namespace Utility::Common {

namespace {

// ASCII letters only, as the charset names are compared.
QString AsciiUpper(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 0x20);
    return out;
}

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
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getAlias(name.constData(), 0, &status);
    return U_SUCCESS(status) && canonical ? QByteArray(canonical) : QByteArray();
}

// ICU's alias database standing in for the system's charset database: every name ICU resolves to
// the converter of one of these code pages gives that code page.
const QHash<QByteArray, uint16_t>& IcuCharsetCodePages() {
    static const QHash<QByteArray, uint16_t> map = [] {
        QHash<QByteArray, uint16_t> m;
        auto add = [&m](const QByteArray& icuName, uint16_t cp) {
            const QByteArray canonical = IcuCanonical(icuName);
            if (!canonical.isEmpty() && !m.contains(canonical))
                m.insert(canonical, cp);
        };
        // Mail's own names for the Japanese code pages first.
        add("EUC-JP", 51932);
        add("ISO-2022-JP", 50220);
        add("UTF-16", 1200);
        add("UTF-32", 12000);
        std::vector<uint16_t> cps = {932, 20127, 65000, 65001, 1200,  1201,  12000, 12001, 874,  936,
                                     949, 950,   28603, 28605, 20866, 21866, 51949, 54936, 50225};
        for (uint16_t cp = 1250; cp <= 1258; ++cp)
            cps.push_back(cp);
        for (uint16_t cp = 28591; cp <= 28599; ++cp)
            cps.push_back(cp);
        for (uint16_t cp : cps)
            add(Platform::CodePages::IcuName(cp), cp);
        return m;
    }();
    return map;
}

struct BuiltIn {
    const char* name;
    uint16_t codePage;
};

constexpr BuiltIn kCharsetList[] = {
    {"shift_jis", 932},  {"ms_kanji", 932},      {"csshiftjis", 932}, {"cswindows31j", 932},
    {"shift-jis", 932},  {"x-ms-cp932", 932},    {"x-sjis", 932},     {"x-mac-japanese", 10001},
    {"us-ascii", 20127}, {"iso-2022-jp", 50220}, {"euc-jp", 51932},   {"utf-7", 65000},
    {"utf-8", 65001},
};

QString BuiltInCharset(uint16_t cp) {
    switch (cp) {
    case 0:
    case 932:
        return QStringLiteral("shift_jis");
    case 10001:
        return QStringLiteral("x-mac-japanese");
    case 20127:
        return QStringLiteral("us-ascii");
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
    for (Group& g : FCodePages) {
        g.aliases.sort(Qt::CaseInsensitive);
        for (const QString& alias : std::as_const(g.aliases)) {
            const QString key = alias.toCaseFolded();
            if (!FAliasIndex.contains(key)) // the first group's stays
                FAliasIndex.insert(key, g.codePage);
        }
    }
}

TCodePage& TCodePage::GetInstance() {
    static TCodePage instance;
    return instance;
}

uint16_t TCodePage::GetCodePage(const QString& codeName) const {
    const auto found = FAliasIndex.constFind(AsciiUpper(codeName).toCaseFolded());
    if (found != FAliasIndex.cend())
        return *found;
    return CharsetToCodePage(codeName);
}

uint16_t TCodePage::GetCodePageFromString(const QString& text) {
    const QString upper = AsciiUpper(text);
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
    if (!lower.isEmpty() && lower.size() <= kMaxCharsetName) {
        bool ascii = true;
        for (QChar c : lower)
            ascii = ascii && c.unicode() > 0x20 && c.unicode() < 0x7F;
        if (ascii) {
            const QByteArray canonical = IcuCanonical(lower.toLatin1());
            if (!canonical.isEmpty()) {
                const auto& map = IcuCharsetCodePages();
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
    if (!name.isEmpty())
        return name;
    const QByteArray icu = Platform::CodePages::IcuName(codePage);
    if (icu.isEmpty())
        return {};
    for (const char* standard : {"MIME", "IANA"}) {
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
    if (codePage == kUnknown || !Platform::CodePages::IsSupported(codePage))
        throw EEncodingError(QStringLiteral("コード ページ %1 はサポートされていません。").arg(codePage));
    return {};
}

} // namespace Utility::Common
