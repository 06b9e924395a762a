#pragma once
// Keeps mail-server passwords out of project files.
//
// The desktop's Secret Service holds them where one answers; otherwise (no session bus, unattended
// runs on a server) an owner-only (0600) file "credentials" in the settings folder does. Setting
// KELTRA_CREDENTIAL_STORE=file always uses the file.
#include <QString>

namespace Platform {

class TCredentialStore {
public:
    // The key of one account's password: "<protocol>:<user>@<host>", e.g. "pop3:taro@mail.example.jp".
    static QString AccountKey(const QString& protocol, const QString& user, const QString& host);

    // The stored secret, or empty when none is stored.
    static QString Read(const QString& key);
    // Stores the secret; an empty secret removes the entry. EInOutError when it cannot be stored.
    static void Write(const QString& key, const QString& secret);

    // The file used when no Secret Service answers.
    static QString FilePath();
};

} // namespace Platform
