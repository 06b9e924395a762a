#include "SettingClear.h"

#include "TkVantorInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TFileAssociator DefaultFileAssociator() {
    return [](bool registerFlag, QObject* owner, const QString& ext, const QString& fileType, bool allUsers) {
        SetFileAssociation(registerFlag, owner, ext, fileType, allUsers);
    };
}

bool ClearSettings(const TFileAssociator& associate, QObject* ownerWindow, const QString& ext,
                   const QString& settingsFile) {
    // The user's own association first: it needs no elevation, so it goes even when that is refused.
    associate(false, ownerWindow, ext, QString(), false);
    associate(false, ownerWindow, ext, QString(), true);
    QFile::remove(settingsFile);
    // rmdir only removes an empty folder.
    const QFileInfo file(settingsFile);
    QDir().rmdir(file.absolutePath());
    return !file.exists();
}
