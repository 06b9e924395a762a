#pragma once
// The text helpers of TUtility: splitting texts and mail bytes into lines and pieces, trimming,
// width-aware cutting and wrapping for Japanese text, URL coding, small list conversions.
#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

using TStringDynArray = QStringList;
using TRawByteStringDynArray = QList<QByteArray>;

// The line-break kind of a text.
enum TReturnCode { IS_RETURN_CRLF, IS_RETURN_CR, IS_RETURN_LF };

// Unicode East Asian Width classes.
enum TEastAsianWidth { eawNeutral, eawFullwidth, eawHalfwidth, eawWide, eawNarrow, eawAmbiguous };

class IRawByteStringsEnumerator {
public:
    virtual ~IRawByteStringsEnumerator() = default;
    virtual bool MoveNext() = 0;
    virtual QByteArray GetCurrent() const = 0;
};

// Enumerates a copy of an array of byte strings.
class TRawByteStringsEnumerator : public IRawByteStringsEnumerator {
public:
    explicit TRawByteStringsEnumerator(const TRawByteStringDynArray& strings) : FStrings(strings) {}
    bool MoveNext() override;
    QByteArray GetCurrent() const override { return FStrings.at(FIndex); }

private:
    qsizetype FIndex = -1;
    TRawByteStringDynArray FStrings;
};

// The text members of TUtility (StringUtility.h derives TUtility from this class).
class TUtilityStrings {
public:
    // Pieces of a text between delimiters; a rest that is empty (input ending in the delimiter, or
    // empty input) gives one empty piece. Ret keeps each delimiter at the end of its piece.
    static TStringDynArray Split(const QString& Text, const QString& Sep, bool Ret = false);
    static TRawByteStringDynArray Split(const QByteArray& Text, const QByteArray& Sep, bool Ret = false);
    // Several delimiters, the earliest found first (the one listed first at equal positions); an empty
    // rest adds no piece. One delimiter behaves as above.
    static TStringDynArray Split(const QString& Text, const TStringDynArray& Sep, bool Ret = false);
    static TRawByteStringDynArray Split(const QByteArray& Text, const TRawByteStringDynArray& Sep,
                                        bool Ret = false);
    // Lines without their CR LF, CR or LF ends.
    static TStringDynArray SplitLine(const QString& Text);
    static TRawByteStringDynArray SplitLine(const QByteArray& Text);
    // As SplitLine, but the lines share Text's one allocation instead of each getting its own: on a
    // big mailbox that is an allocation and a copy less per line. The line breaks inside Text are
    // overwritten with NUL, so that every line stays NUL-terminated; a line that is changed later
    // gets its own copy as any shared QByteArray does.
    static TRawByteStringDynArray SplitLineShared(QByteArray& Text);
    // Length bytes of Buffer from Start, sharing Buffer's allocation. Buffer must own its data
    // (not be empty or made from raw data), and the byte after the slice should be NUL.
    static QByteArray SharedSlice(QByteArray& Buffer, qsizetype Start, qsizetype Length);
    // Copies of Lines[First, End) sharing one allocation of their own (not the one of Lines), each
    // followed by a NUL.
    static TRawByteStringDynArray CopyLines(const TRawByteStringDynArray& Lines, qsizetype First,
                                            qsizetype End);
    // 1-based position of the earliest delimiter at or after the 1-based Offset, 0 when none.
    static int MultiStrPos(const QString& Text, const TStringDynArray& Sep, int Offset,
                           QString* Found = nullptr);
    static int MultiStrPos(const QByteArray& Text, const TRawByteStringDynArray& Sep, int Offset,
                           QByteArray* Found = nullptr);

    static QString DeleteLastReturn(const QString& Text);
    // Without leading and/or trailing characters below U+0021 and U+3000.
    static QString Trim(const QString& S);
    static QString TrimLeft(const QString& S);
    static QString TrimRight(const QString& S);
    static QString TrimMultiLine(const QString& S);
    static QString DequotedStr(const QString& S, QChar AQuote);
    static QString Join(const TStringDynArray& Strings, const QString& Sep);
    static QByteArray Join(const TRawByteStringDynArray& Strings, const QByteArray& Sep);
    static QByteArray Join(IRawByteStringsEnumerator& Enumerator, const QByteArray& Sep);

    // Width-aware helpers: full-width, wide and ambiguous characters count two columns.
    static QString SetByteLength(const QString& S, int Count);
    static QString WordRapSingleLine(const QString& S, int LineLength, const QString& LineFeed);
    static QString WordRap(const QString& S, int LineLength, const QString& LineFeed);
    static TEastAsianWidth EastAsianWidth(char32_t c);
    static bool IsSingleLengthChar(char32_t c);

    // URL decoding of bytes. EConvertError on a bad escape.
    static QByteArray UrlDecode(const QByteArray& AStr);
    // The text as bytes of the code page, then URL-decoded; the caller decodes the result.
    static QByteArray UrlDecode(const QString& AStr, unsigned CodePage);
    static QByteArray HTTPEncode(const QByteArray& AStr);
    // The text as bytes of the code page, HTTPEncoded.
    static QString UrlEncode(const QString& AStr, unsigned CodePage);

    static TStringDynArray StringsToStringDynArray(const QStringList& Strings) { return Strings; }
    static TStringDynArray GetStringArrayFromStringList(const QStringList& StrList) { return StrList; }
    static void AddStringsFromStringDynArray(QStringList& Strings, const TStringDynArray& StringDynArray);
    static QStringList StringDynArrayToStrings(const TStringDynArray& StringDynArray) {
        return StringDynArray;
    }
    // EStringListError when an index lies outside the list.
    static void StringListSwap(QStringList& Strings, int Index1, int Index2);
    static TStringDynArray ListToArray(const QList<QString>& List) { return List; }
    static TRawByteStringDynArray ListToArray(const QList<QByteArray>& List) { return List; }

    static QString Capitalize(const QString& AStr);
    static TReturnCode CheckReturn(const QString& S);
    static TReturnCode CheckReturn(const QByteArray& S);
    static int CountString(const QString& Str, const QString& SubStr);
    static int CountString(const QByteArray& Str, const QByteArray& SubStr);
    static QString ConvertFileSystemName(const QString& Path);
    static QString Crlf2Br(const QString& S);
    static QString DeleteBlankLine(const QString& S);
    static QString DeleteReturn(const QString& Text);
    // The text between an opening Quote at the start of Src and its closing partner, doubled quotes
    // made single; empty when Src does not start with Quote.
    static QString ExtractQuoted(const QString& Src, QChar Quote);
    static QString GetRangeText(const QString& S, const QString& FromStr, const QString& ToStr);
    static QString
    GetRegexText(const QString& S, const QString& Regex,
                 QRegularExpression::PatternOptions Options = QRegularExpression::NoPatternOption);
    static TStringDynArray GetRegexTextList(const QString& S, const QString& Regex);
    static bool Has(const QList<int>& Ids, int Id);
    static QString HtmlEscape(const QString& AStr);
    static QString HTMLUnescape(const QString& AStr);
    static bool IsAsciiOnly(const QByteArray& Text);
    static bool IsAsciiOnly(const QString& Text);
    static bool IsInt(const QString& Text);
    static bool IsMatchRegex(const QString& S, const QString& Regex);
    static bool IsUrl(const QString& S);
    static QByteArray LowerCase(const QByteArray& S);
    static QByteArray UpperCase(const QByteArray& S);
    static int PosEx(const QString& SubStr, const QString& S, int Offset = 1);
    static int PosEx(const QByteArray& SubStr, const QByteArray& S, int Offset = 1);
    // Arguments by the Windows command-line rules: blanks separate, double quotes group, 2n backslashes
    // before a quote give n and the quote acts, 2n+1 give n and a literal quote.
    static TStringDynArray ParseCommandLine(const QString& S);
    static QString RemoveHtmlTag(const QString& Text);
    static int RightPos(const QString& SubStr, const QString& Str);
    static int RPos(const QString& Str, const QString& SubStr) { return RightPos(SubStr, Str); }
    // Thousands separators in every run of four or more digits.
    static QString ToCommaText(const QString& S);
    // Half-width katakana and punctuation to full-width.
    static QString ToZenkaku(const QString& AStr);
    static QString TrimNullText(const QString& S);
    static bool ValidateRegexp(const QString& Regex);
};

namespace Utility::Common {
// The list members of TStringUtils.
class TStringUtilsText {
public:
    // The text with every U+0000 removed.
    static QString TrimNullText(const QString& S);
    static QStringList ListToArray(const QList<QString>& List) { return List; }
    static QList<QByteArray> ListToArray(const QList<QByteArray>& List) { return List; }
};
} // namespace Utility::Common
