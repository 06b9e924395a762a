/*
 * Supplies one shared application-information object, built on first use, and passes file
 * association changes to TAssoctra with the running program's own path.
 */
#include "TkVantorInfo.h"

#include "Paths.h"
#include "Tassoctra.h"

namespace {
// Shown in the About box.
const char* const kHomePage = "https://keltra.orbanis.example/";
} // namespace

TkVantorInfo& TkVantorInfo::GetInstance() {
    static TkVantorInfo instance;
    return instance;
}

QString TkVantorInfo::GetHomePage() const {
    return QString::fromLatin1(kHomePage);
}

void SetFileAssociation(bool registerFlag, QObject* ownerWindow, const QString& ext, const QString& fileType,
                        bool allUsers) {
    const QString self = Platform::ProgramPath();
    // Removal needs only the extension and the scope; fileType and the program path matter only
    // when registering.
    if (registerFlag)
        TAssoctra::RegisterExtension(ownerWindow, self, ext, fileType, self, 0, allUsers);
    else
        TAssoctra::UnregisterExtension(ownerWindow, ext, allUsers);
}
