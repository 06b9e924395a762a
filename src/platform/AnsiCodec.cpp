/*
 * Forwards each call to CodePages, asking for the ANSI code page anew each time, so nothing is
 * cached here.
 */
#include "AnsiCodec.h"

#include "CodePageConv.h"

namespace Platform {

unsigned AnsiCodePage() {
    return CodePages::AnsiCodePage();
}

QString AnsiToUnicode(const QByteArray& bytes) {
    return CodePages::Decode(bytes, CodePages::AnsiCodePage());
}

QByteArray UnicodeToAnsi(const QString& text, bool* lossless) {
    return CodePages::Encode(text, CodePages::AnsiCodePage(), lossless);
}

QByteArray IcuNameForCodePage(unsigned codePage) {
    return CodePages::IcuName(codePage);
}

} // namespace Platform
