/*
 * Turns stored POP3 settings into editable fields and back, keeping the port as text until a
 * number is needed. FromConfig fills the fields, Validate reports the first problem it finds, and
 * the two Make methods build settings without calling Validate themselves. Filter rules are not
 * held here, so MakeConfig takes them from its caller.
 */
#include "TConfigPop3Input.h"

TConfigPop3Input TConfigPop3Input::FromConfig(const TMailReveiveConfig& settings) {
    TConfigPop3Input in;
    const TPop3Config& a = settings.Pop3Config;
    in.Receive = a.Enabled;
    in.Host = a.Host;
    in.Port = QString::number(a.Port);
    in.Username = a.Username;
    in.Password = a.Password;
    in.Pop3s = a.POP3S;
    in.DeleteMail = a.DeleteMail;
    in.SaveDir = settings.SAVE_DIR;
    in.BackupDir = settings.MAIL_BACKUP_DIR;
    return in;
}

// Writes port only on success: "0", "65536" and "abc" return false and leave the caller's value,
// which both Make methods rely on for their default.
bool TConfigPop3Input::ParsePort(const QString& text, int& port) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

// The checks stop at the first failure, and their order lets an empty port get a different message
// from an unreadable one.
TConfigPop3Input::TProblem TConfigPop3Input::Validate(bool checkSaveDir) const {
    if (!Receive)
        return {};
    int port = 0;
    if (Host.isEmpty())
        return {QStringLiteral("POP3サーバーが入力されていません。"), TField::Host};
    if (Port.isEmpty())
        return {QStringLiteral("ポート番号が入力されていません。"), TField::Port};
    if (!ParsePort(Port, port))
        return {QStringLiteral("ポート番号に間違いがあります。"), TField::Port};
    if (Username.isEmpty())
        return {QStringLiteral("ユーザーIDが入力されていません。"), TField::Username};
    if (Password.isEmpty())
        return {QStringLiteral("パスワードが入力されていません。"), TField::Password};
    if (checkSaveDir && SaveDir.isEmpty())
        return {QStringLiteral("受信したメールの保存場所が指定されていません。"), TField::SaveDir};
    return {};
}

TPop3Config TConfigPop3Input::MakePop3Config() const {
    int port = 110;
    ParsePort(Port, port);
    return TPop3Config(QString(), Host, Username, Password, port, Pop3s, true, DeleteMail);
}

TMailReveiveConfig TConfigPop3Input::MakeConfig(const std::vector<TFilterRuleItem>& rules,
                                                int fallbackPort) const {
    int port = fallbackPort;
    ParsePort(Port, port);
    TMailReveiveConfig settings(Receive, Host, Username, Password, port, Pop3s, DeleteMail, SaveDir);
    settings.MAIL_BACKUP_DIR = BackupDir;
    settings.FilterRules = rules;
    return settings;
}
