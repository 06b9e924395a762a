#pragma once
// The one conversion path between bytes of a Windows code page and UTF-16. The Japanese code pages
// give what Windows gives: 932 through ICU's Windows-31J table, EUC-JP (20932/51932) and the
// ISO-2022-JP family (50220/50221/50222) through our own codec over the same table, so the NEC and IBM
// extension characters survive. The mapping fixes keep one form of the characters that CP932 and
// JIS X 0208 map differently.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace Platform::CodePages {

// "No code page known": bytes are widened one to one.
inline constexpr unsigned kNone = 0xFFFF;

// The configured ANSI code page: 932 unless KELTRA_ANSI_CODEPAGE says otherwise.
unsigned AnsiCodePage();

// Bytes of `codePage` as text: a UTF-8 mark is dropped for 65001 and the own-order mark for
// 1200/1201, kNone widens each byte, Mac Japanese (10001) is read as CP932, and MappingFixIn is
// applied. Invalid bytes become U+FFFD (or U+001A where the code page's own table says so); never
// fails.
QString Decode(QByteArrayView bytes, unsigned codePage);

// Only tab and the bytes 0x20 to 0x7E: text that reads the same in every ASCII-based code page.
bool IsPrintableAscii(QByteArrayView bytes);

// Text as bytes of `codePage` (0 = the ANSI code page, 51932 = 20932): MappingFixOut with the code
// page as given, no byte-order mark. Characters the code page lacks become "?"; *lossless (when given)
// turns false when that happened.
QByteArray Encode(QStringView text, unsigned codePage, bool* lossless = nullptr);

// Each byte becomes the UTF-16 unit of the same value.
QString Widen(QByteArrayView bytes);

QString MappingFixIn(const QString& text, unsigned codePage);
QString MappingFixOut(const QString& text, unsigned codePage);

// True when Decode/Encode know the code page (ours or one ICU has).
bool IsSupported(unsigned codePage);

// ICU converter name for a code page ICU handles, empty otherwise (the JIS family and EUC-JP are ours).
QByteArray IcuName(unsigned codePage);

} // namespace Platform::CodePages
