/*
 * Turns a font into one line of comma text and back, and names styles and character sets. Writing
 * and reading meet in the item names charset, color, name, size and style, so a name changed in
 * FontToStr must change in StrToFont too. Style sets travel as bit masks, while GetStyleText takes
 * a single style number.
 */
#include "FontUtility.h"

#include "ArgsParser.h"
#include "Exceptions.h"
#include "StringList.h"

QString TFontUtility::FontToStr(const TFont* Font) {
    if (!Font)
        return QString();
    return Platform::CommaText(
        {QStringLiteral("-charset:%1").arg(Font->Charset), QStringLiteral("-color:%1").arg(Font->Color),
         QStringLiteral("-name:%1").arg(Font->Name), QStringLiteral("-size:%1").arg(Font->Size),
         QStringLiteral("-style:%1").arg(Font->Style)});
}

std::unique_ptr<TFont> TFontUtility::StrToFont(const QString& S) {
    TArgsParser args;
    for (const QString& item : Platform::SplitCommaText(S))
        args.Add(item);
    auto font = std::make_unique<TFont>();
    // Sets the field when the item is present and reads as a whole number. With "-size:abc" toInt
    // fails, so Size keeps its default 9.
    auto readInt = [&args](const char* name, int& field) {
        bool ok = false;
        const int v = args.Get(QLatin1String(name)).toInt(&ok);
        if (args.Has(QLatin1String(name)) && ok)
            field = v;
    };
    readInt("charset", font->Charset);
    if (args.Has(QStringLiteral("color")))
        font->Color = args.Get(QStringLiteral("color"));
    if (args.Has(QStringLiteral("name")))
        font->Name = args.Get(QStringLiteral("name"));
    readInt("size", font->Size);
    readInt("style", font->Style);
    // Drops bits that stand for no style: 19 (16 + 2 + 1) becomes 3, bold and italic.
    font->Style &= 0xF;
    return font;
}

QString TFontUtility::GetStyleText(int FontStyle) {
    switch (FontStyle) {
    case fsBold:
        return QStringLiteral("太字");
    case fsItalic:
        return QStringLiteral("斜体");
    case fsUnderline:
        return QStringLiteral("下線");
    case fsStrikeOut:
        return QStringLiteral("打ち消し線");
    default:
        throw EArgumentException(QStringLiteral("不明なフォントのスタイル特性です"));
    }
}

// Tests bits 0 to 3 and passes the bit's number, not its mask, to GetStyleText. A set of 5 gives
// bold (bit 0) and underline (bit 2); higher bits are ignored, so that call never throws.
QString TFontUtility::GetStylesText(TFontStyles FontStyles) {
    QStringList names;
    for (int s = fsBold; s <= fsStrikeOut; ++s)
        if (FontStyles & (1 << s))
            names.append(GetStyleText(s));
    return Platform::CommaText(names);
}

QString TFontUtility::GetCharsetText(int CharSet) {
    static const struct {
        int id;
        const char* name;
    } kCharsets[] = {
        {0, "ANSI_CHARSET"},      {1, "DEFAULT_CHARSET"},    {2, "SYMBOL_CHARSET"},
        {77, "MAC_CHARSET"},      {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
        {130, "JOHAB_CHARSET"},   {134, "GB2312_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
        {161, "GREEK_CHARSET"},   {162, "TURKISH_CHARSET"},  {163, "VIETNAMESE_CHARSET"},
        {177, "HEBREW_CHARSET"},  {178, "ARABIC_CHARSET"},   {186, "BALTIC_CHARSET"},
        {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},     {238, "EASTEUROPE_CHARSET"},
        {255, "OEM_CHARSET"},
    };
    for (const auto& c : kCharsets)
        if (c.id == CharSet)
            return QString::fromLatin1(c.name);
    return QString::number(CharSet);
}
