/*
 * Carries one account's settings between memory, an ini section and the credential store, and sets
 * up a client from them. Saving sends the password to the store and leaves an empty value in the
 * file; loading reads that emptiness as the sign to ask the store. The store key is built from
 * user name and host, so a change to either makes the account look under another key.
 */
#include "TPop3Config.h"

#include "CredentialStore.h"

TPop3Config::TPop3Config(const QString& name, const QString& host, const QString& username,
                         const QString& password, int port, bool pop3s, bool enabled, bool deleteMail)
    : Name(name), Host(host), Username(username), Password(password), Port(port), POP3S(pop3s),
      Enabled(enabled), DeleteMail(deleteMail) {}

bool TPop3Config::operator==(const TPop3Config& o) const {
    return Name == o.Name && Host == o.Host && Username == o.Username && Password == o.Password &&
           Port == o.Port && POP3S == o.POP3S && Enabled == o.Enabled && DeleteMail == o.DeleteMail;
}

// Assigns a default object, so the defaults stay in one place, the member initialisers.
void TPop3Config::Init() {
    *this = TPop3Config();
}

// An empty password or name passes. Neither SaveToIni nor CreatePop3 calls this, so a caller that
// needs a usable account checks first.
bool TPop3Config::IsValid() const {
    return !Host.isEmpty() && !Username.isEmpty() && Port >= 1 && Port <= 65535;
}

// User "taro" on host "pop" gives "taro@pop"; accounts that differ only in name or port share the
// key.
QString TPop3Config::GetUidlKey() const {
    return Username + QLatin1Char('@') + Host;
}

QString TPop3Config::GetCredentialKey() const {
    return Platform::TCredentialStore::AccountKey(QStringLiteral("pop3"), Username, Host);
}

void TPop3Config::SaveToIni(TMemIniFile& ini, const QString& section) const {
    Platform::TCredentialStore::Write(GetCredentialKey(), Password);
    ini.WriteString(section, QStringLiteral("Name"), Name);
    ini.WriteString(section, QStringLiteral("Host"), Host);
    ini.WriteString(section, QStringLiteral("Username"), Username);
    ini.WriteString(section, QStringLiteral("Password"), QString());
    ini.WriteInteger(section, QStringLiteral("Port"), Port);
    ini.WriteBool(section, QStringLiteral("POP3S"), POP3S);
    ini.WriteBool(section, QStringLiteral("Enabled"), Enabled);
    ini.WriteBool(section, QStringLiteral("DeleteMail"), DeleteMail);
}

TPop3Config TPop3Config::LoadFromIni(const TMemIniFile& ini, const QString& section) {
    TPop3Config c;
    c.Name = ini.ReadString(section, QStringLiteral("Name"));
    c.Host = ini.ReadString(section, QStringLiteral("Host"));
    c.Username = ini.ReadString(section, QStringLiteral("Username"));
    c.Password = ini.ReadString(section, QStringLiteral("Password"));
    // The fallbacks for a missing key repeat the member initialisers and should change with them.
    // The port's range is not checked here.
    c.Port = ini.ReadInteger(section, QStringLiteral("Port"), 110);
    c.POP3S = ini.ReadBool(section, QStringLiteral("POP3S"), false);
    c.Enabled = ini.ReadBool(section, QStringLiteral("Enabled"), true);
    c.DeleteMail = ini.ReadBool(section, QStringLiteral("DeleteMail"), false);
    // Has to follow the reads of Username and Host, since GetCredentialKey uses both.
    if (c.Password.isEmpty())
        c.Password = Platform::TCredentialStore::Read(c.GetCredentialKey());
    return c;
}

std::unique_ptr<TPop3Client> TPop3Config::CreatePop3(TLogHandler onReceived, TLogHandler onSent) const {
    auto client = std::make_unique<TPop3Client>();
    client->SetHost(Host);
    client->SetPort(Port);
    client->SetUsername(Username);
    client->SetPassword(Password);
    client->SetAutoLogin(true);
    client->SetUseTls(POP3S);
    client->SetConnectTimeout(10000);
    // An empty handler is not passed on, which leaves the client's own setting as it was.
    if (onReceived)
        client->SetOnReceived(std::move(onReceived));
    if (onSent)
        client->SetOnSent(std::move(onSent));
    return client;
}
