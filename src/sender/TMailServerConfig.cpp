/*
 * Reads the SMTP and POP settings of a job from one ini section and checks that they can be used.
 * LoadFromIni takes the values from the parsed file, and VERSION decides whether the passwords are
 * decoded or taken as written. For a password as written, RawValue goes back to the file's text,
 * because the parsed value has lost its outer blanks. Check works on the loaded fields and so
 * comes after LoadFromIni.
 */
#include "TMailServerConfig.h"

#include "IniLines.h"
#include "StringList.h"

#include <QByteArray>

namespace sender {

// Gives what follows the first "=" unchanged: "SmtpPassword=a=b " yields "a=b " with its blank. A
// key with nothing after the "=" gives an empty string, a missing key gives no value.
std::optional<QString> TMailServerConfig::RawValue(const QString& text, const QString& section,
                                                   const QString& key) {
    bool inSection = false;
    std::optional<QString> found;
    Platform::ForEachIniLine(QStringView(text), [&](QStringView line) {
        // The first match counts; the remaining lines are still visited but passed over.
        if (found)
            return;
        const Platform::IniLine parsed = Platform::ParseIniLine(line);
        if (parsed.kind == Platform::IniLine::Kind::Section)
            inSection = parsed.name.compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && parsed.kind == Platform::IniLine::Kind::Key &&
                 parsed.name.compare(key, Qt::CaseInsensitive) == 0)
            found = line.sliced(line.indexOf(u'=') + 1).toString();
    });
    return found;
}

void TMailServerConfig::LoadFromIni(const TMemIniFile& ini, const QString& section, const QString& text) {
    const int version = ini.ReadInteger(section, QStringLiteral("VERSION"), 0);
    // The reader drops the blanks at a value's ends; Base64 keeps those that it encodes.
    auto password = [&](const QString& key) {
        const QString stored = ini.ReadString(section, key);
        // Version 1 stores passwords as Base64. Any other number, or no VERSION at all, means
        // plain text.
        return version == 1 ? DecryptUtf8Base64(stored) : stored;
    };
    SmtpServer = Platform::TrimBlank(ini.ReadString(section, QStringLiteral("SmtpServer")));
    SmtpServerPort = ini.ReadInteger(section, QStringLiteral("SmtpServerPort"), 25);
    SmtpAuthType = ini.ReadInteger(section, QStringLiteral("SmtpAuthType"), 0);
    SmtpUserID = ini.ReadString(section, QStringLiteral("SmtpUserID"));
    SmtpPassword = password(QStringLiteral("SmtpPassword"));
    // A script that writes "SmtpPassword=pw " means the blank: this password is never trimmed.
    if (version != 1 && !text.isEmpty()) {
        // When the text does not have the key, the value from the ini reader stands.
        if (const std::optional<QString> raw = RawValue(text, section, QStringLiteral("SmtpPassword")))
            SmtpPassword = *raw;
    }
    SetSmtpSSLMethod(ini.ReadInteger(section, QStringLiteral("SmtpSSLMethod"), 3));
    UsePopBeforeSmtp = ini.ReadInteger(section, QStringLiteral("UsePopBeforeSmtp"), 0) != 0;
    PopServer = Platform::TrimBlank(ini.ReadString(section, QStringLiteral("PopServer")));
    PopServerPort = ini.ReadInteger(section, QStringLiteral("PopServerPort"), 110);
    PopUserID = Platform::TrimBlank(ini.ReadString(section, QStringLiteral("PopUserID")));
    PopUserPassword = password(QStringLiteral("PopUserPassword"));
    PopBeforeSmtpTime = ini.ReadInteger(section, QStringLiteral("PopBeforeSmtpTime"), 300);
}

// Values 0 to 3 are kept; anything else, such as -1 or 7, becomes 3, which is also the default for
// a missing key.
void TMailServerConfig::SetSmtpSSLMethod(int value) {
    SmtpSSLMethod = value < 0 || value > 3 ? 3 : value;
}

// "cHcg" becomes "pw " with its blank. An empty value gives an empty password.
QString TMailServerConfig::DecryptUtf8Base64(const QString& text) {
    if (text.isEmpty())
        return {};
    // Base64 is ASCII; anything else in the value cannot be part of it and is skipped by the decoder.
    QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // The password ends at the first zero byte: "cHcA" decodes to "pw" and a zero, and gives "pw".
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

// Stops at the first problem, so the message names one at a time. User ID and password are
// required when SmtpAuthType is above 0, and the POP settings are looked at only when
// UsePopBeforeSmtp is on. The old message is cleared first, so corrected settings can be checked
// again.
bool TMailServerConfig::Check() {
    FErrorMessage.clear();
    // 0 and 65535 pass; -1 and 65536 do not.
    auto badPort = [](int port) { return port < 0 || port > 65535; };
    if (SmtpServer.isEmpty())
        FErrorMessage = QStringLiteral("SMTPサーバーが設定されていません。");
    else if (badPort(SmtpServerPort))
        FErrorMessage = QStringLiteral("SMTPサーバーのポート番号に間違いがあります。");
    else if (SmtpAuthType > 0 && SmtpUserID.isEmpty())
        FErrorMessage = QStringLiteral("SMTP認証のユーザーIDが設定されていません。");
    else if (SmtpAuthType > 0 && SmtpPassword.isEmpty())
        FErrorMessage = QStringLiteral("SMTP認証のパスワードが設定されていません。");
    else if (UsePopBeforeSmtp && PopServer.isEmpty())
        FErrorMessage = QStringLiteral("POPサーバーが設定されていません。");
    else if (UsePopBeforeSmtp && badPort(PopServerPort))
        FErrorMessage = QStringLiteral("POPサーバーのポート番号に間違いがあります。");
    else if (UsePopBeforeSmtp && PopBeforeSmtpTime < 0)
        FErrorMessage = QStringLiteral("認証後の待ち時間に間違いがあります。");
    return FErrorMessage.isEmpty();
}

} // namespace sender
