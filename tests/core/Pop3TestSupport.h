/*
 * Points two environment variables at a temporary folder and the file store for as long as a
 * TPrivateCredentialStore lives, then writes the former values back. Create the object before the
 * code under test reads or writes credentials.
 */
#pragma once
// A private settings folder with the file credential store, so tests never touch the user's.
#include "CredentialStore.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

class TPrivateCredentialStore {
public:
    TPrivateCredentialStore()
        : oldConfig_(qgetenv("XDG_CONFIG_HOME")), oldStore_(qgetenv("KELTRA_CREDENTIAL_STORE")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
        qputenv("KELTRA_CREDENTIAL_STORE", "file");
    }
    ~TPrivateCredentialStore() {
        qputenv("XDG_CONFIG_HOME", oldConfig_);
        qputenv("KELTRA_CREDENTIAL_STORE", oldStore_);
    }
    QString Dir() const { return dir_.path(); }
    QByteArray StoreBytes() const {
        QFile f(Platform::TCredentialStore::FilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // Removed only after the destructor body has written the variables back.
    QTemporaryDir dir_;
    QByteArray oldConfig_;
    QByteArray oldStore_;
};

// A file that cannot be opened reads as empty, so callers cannot tell the two apart.
inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
