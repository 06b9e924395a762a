#pragma once
// One POP3 account of a project.
#include "IniFile.h"
#include "Pop3Client.h"

#include <QString>

#include <functional>
#include <memory>

class TPop3Config {
public:
    using TLogHandler = std::function<void(const QString&)>;

    QString Name;
    QString Host;
    QString Username;
    // Kept in memory as typed; in project files only through the credential store.
    QString Password;
    int Port = 110;
    bool POP3S = false;
    bool Enabled = true;
    bool DeleteMail = false;

    // The values of Init.
    TPop3Config() = default;
    TPop3Config(const QString& name, const QString& host, const QString& username, const QString& password,
                int port, bool pop3s, bool enabled, bool deleteMail);
    TPop3Config(const TPop3Config& other) = default;
    virtual ~TPop3Config() = default;
    TPop3Config& operator=(const TPop3Config& other) = default;
    bool operator==(const TPop3Config& other) const;

    void Init();
    // Host and user name set and a port from 1 to 65535.
    bool IsValid() const;
    // The account's key in the UIDL store: user name, "@", host, unchanged.
    QString GetUidlKey() const;
    // The account's key in the credential store.
    QString GetCredentialKey() const;

    // Writes Name, Host, Username, Password, Port, POP3S, Enabled, DeleteMail into the section. The
    // password goes to the credential store; its key stays in the file, empty.
    void SaveToIni(TMemIniFile& ini, const QString& section) const;
    // Reads the eight keys; a password still written in the file (older projects) is taken from
    // there, otherwise it comes from the credential store.
    static TPop3Config LoadFromIni(const TMemIniFile& ini, const QString& section);

    // A new client for this account, not yet connected: automatic login, implicit TLS with POP3S,
    // a connect timeout of 10000 ms; the handlers (when given) get the protocol lines received and
    // sent, a PASS line masked.
    std::unique_ptr<TPop3Client> CreatePop3(TLogHandler onReceived = {}, TLogHandler onSent = {}) const;
};
