#pragma once
// The "ANSI" code page of the system: 932 (Windows-31J) unless KELTRA_ANSI_CODEPAGE says otherwise.
// Thin names over CodePageConv.h for the INI files.
#include <QByteArray>
#include <QString>

namespace Platform {

// The configured ANSI code page number.
unsigned AnsiCodePage();

// Decodes bytes of the ANSI code page; undecodable bytes become U+FFFD.
QString AnsiToUnicode(const QByteArray& bytes);

// Encodes text in the ANSI code page. *lossless (when given) turns false when a character had to be
// replaced, so a caller can pick another encoding instead of losing it.
QByteArray UnicodeToAnsi(const QString& text, bool* lossless = nullptr);

// ICU converter name for a Windows code page number, or empty when ICU has none.
QByteArray IcuNameForCodePage(unsigned codePage);

} // namespace Platform
