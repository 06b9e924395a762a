#pragma once
// What the conversion reads from mail header texts: addresses, display names and Date values; and the
// Date and Message-ID values the system writes.
#include "DateTime.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TMailUtils {
public:
    // The first address in the text, empty when none. In a text with an address in angle brackets,
    // the address of the first entry of the list (entries end at commas outside quotes, comments and
    // brackets, and at line breaks) that has one: the one in angle brackets where the entry has it,
    // whatever its name holds. Otherwise the leftmost text of the address form (the quotes of a
    // quoted local part kept).
    static QString GetMailAddress(const QString& S);
    // Adds every address of the text to the list once, compared without regard to case; of an entry
    // with an address in angle brackets, only what stands in angle brackets.
    static void GetMailAddressAll(const QString& S, QStringList& List);
    // The display name of the first address: the text in front of it ("Name" <addr>, Name <addr>),
    // a quoted one without its quotes and with \" and \\ read as " and \; else the comment after it
    // (addr (Name)); else empty.
    static QString GetMailName(const QString& S);
    // A syntax test of one bare address.
    static bool IsMailAddress(const QString& S);

    // The local date-time of a Date header value. EConvertError "E0313:"<S>" は日付または時刻ではありません"
    // when it cannot be read.
    static TDateTime ConvertDateTime_RFC2822(const QString& S);
    // 0 for an empty text, else Utility::Common::TDateUtility::ConvertDateTime(S).
    static TDateTime ConvertDateTime(const QString& S);
    // "Fri, 15 Jan 2010 10:00:00 +0900 (JST)": the date-time as it stands, with the local zone's offset
    // and abbreviation.
    static QString DateToStrRFC2822(TDateTime DateTime);
    // "<yyyymmddhhnnsszzz.SSSS.user-in-Base64@domain>".
    static QString GenerateMessageId(const QString& MailAddress, int SequenceNumber, TDateTime DateTime);
    // The text as MIME B encoded-words of the code page's charset, each at most one Base64 line,
    // joined by CR LF and a space; empty, or a text of letters, digits and _-=? alone, unchanged.
    static QString B64HeaderEncode(const QString& S, uint16_t CodePage);
    // ConvertJis for ISO-2022-JP (50220), else the text unchanged.
    static QString ConvertCharSet(const QString& Str, uint16_t CodePage);
    // The forms JIS X 0208 can encode (the mapping fix before encoding to ISO-2022-JP).
    static QString ConvertJis(const QString& Str);
    // The lines with the mapping fix of decoded JIS X 0208 text.
    static QStringList ToBodyStringArray(const QStringList& Strings);
};
