/*
 * Puts header text, body text and the charset name into the form mails go out in, by handing each
 * to the shared conversion code; keeps no state.
 */
#include "TMailUtility.h"

#include "CodePageConv.h"
#include "UtilityCommon.h"

namespace sender {

QString TMailUtility::Charset(unsigned codePage) {
    return Utility::Common::TCodePage::CodePageToCharset(uint16_t(codePage)).toUpper();
}

QString TMailUtility::EncodeHeaderWord(const QString& text, unsigned codePage) {
    return ::EncodeHeaderWord(text, codePage, Charset(codePage));
}

QByteArray TMailUtility::ToJisBodyText(const QString& text) {
    return Platform::CodePages::Encode(text, kJisCodePage);
}

} // namespace sender
