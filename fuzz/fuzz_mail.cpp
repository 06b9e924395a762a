// The mail model from raw bytes: headers, encoded words, MIME parts, body selection and attachments
// saved into a private folder. Nothing may be written outside the attachment folder.
#include "FuzzCommon.h"

#include "TMail.h"
#include "Tcharnkfconv.h"

#include <QDir>

KELTRA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int codePages[] = {kNoCodePage, 50220, 932, 65001, 51932, 28591};
    const uint8_t choice = fuzz::TakeByte(data, size);
    TParseOption option;
    option.ParseBodyHtml = (choice & 1) ? 1 : 0;
    const int codePage = codePages[(choice >> 1) % std::size(codePages)];

    const QString folder = fuzz::AttachmentFolder();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        TMail mail(fuzz::SplitCrLf(bytes), option, codePage, folder);
        mail.GetHeaderMap();
        mail.GetHeaderMapWithAttachedFileNames();
        mail.GetBody();
        mail.GetBodyWithInlineText();
        mail.GetAttachedFileNames();
        mail.GetHeaderText();
        mail.GetHeaderValue(QStringLiteral("Subject:"));
        mail.GetAddressList(QStringLiteral("To:"));
        mail.GetBoundary();
    } catch (const Exception&) {
    }
    // Attachment names come from the mail: none may have escaped the folder.
    const QStringList top =
        QDir(fuzz::TempDir().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (top != QStringList{QStringLiteral("att")})
        abort();
    fuzz::ClearTempDir();
    return 0;
}
