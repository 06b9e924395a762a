/*
 * Serves the build's version entries from a table that is filled on the first call and then kept,
 * so callers may hold on to the reference.
 */
#include "VersionTable.h"

#include "KeltraVersion.h"

namespace Platform {

const VersionTable& BuildVersionTable() {
    // File and product version share one macro and are always equal.
    static const VersionTable table = {
        {QStringLiteral("CompanyName"), QStringLiteral(KELTRA_COMPANY_NAME)},
        {QStringLiteral("FileDescription"), QStringLiteral("Keltra メール自動データベース変換ソフト")},
        {QStringLiteral("FileVersion"), QStringLiteral(KELTRA_FILE_VERSION)},
        {QStringLiteral("LegalCopyright"), QString::fromUtf8(KELTRA_LEGAL_COPYRIGHT)},
        {QStringLiteral("ProductName"), QStringLiteral(KELTRA_PRODUCT_NAME)},
        {QStringLiteral("ProductVersion"), QStringLiteral(KELTRA_FILE_VERSION)},
    };
    return table;
}

} // namespace Platform
