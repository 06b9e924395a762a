#pragma once
// Fonts written as one line of text (settings keep them so), and the Japanese names of font styles.
#include <QString>

#include <memory>

enum TFontStyle { fsBold = 0, fsItalic = 1, fsUnderline = 2, fsStrikeOut = 3 };
// A set of styles as the bits 1 << TFontStyle: bold 1, italic 2, underline 4, strike-out 8.
using TFontStyles = int;

// The description of a font the window code turns into its own font object.
struct TFont {
    int Charset = 1; // DEFAULT_CHARSET
    QString Color = QStringLiteral("clWindowText");
    QString Name;
    int Size = 9;
    TFontStyles Style = 0;

    bool operator==(const TFont&) const = default;
};

class TFontUtility {
public:
    // "-charset:%d,-color:%s,-name:%s,-size:%d,-style:%d" as comma text; empty for no font.
    static QString FontToStr(const TFont* Font);
    // A new font with those items set that the text gives; the others keep their defaults.
    static std::unique_ptr<TFont> StrToFont(const QString& S);
    // "太字", "斜体", "下線", "打ち消し線"; EArgumentException for any other value.
    static QString GetStyleText(int FontStyle);
    // Comma text of the styles in the set, in the order bold, italic, underline, strike-out.
    static QString GetStylesText(TFontStyles FontStyles);
    // The identifier of a character set ("SHIFTJIS_CHARSET"); the number for one without a name.
    static QString GetCharsetText(int CharSet);
};
