#pragma once
// The POP3 settings dialog's fields as typed, their checks and the settings made from them.
#include "TMailReveiveConfig.h"

#include <QString>

#include <vector>

struct TConfigPop3Input {
    enum class TField { None, Host, Port, Username, Password, SaveDir };
    struct TProblem {
        QString Message; // empty: no problem
        TField Field = TField::None;
    };

    bool Receive = false;
    QString Host;
    QString Port = QStringLiteral("110");
    QString Username;
    QString Password;
    bool Pop3s = false;
    bool DeleteMail = false;
    QString SaveDir;
    QString BackupDir;

    static TConfigPop3Input FromConfig(const TMailReveiveConfig& settings);

    // Nothing is checked with receiving off. Texts are not trimmed; the port must lie in 1..65535.
    TProblem Validate(bool checkSaveDir) const;
    // A port text that is a number from 1 to 65535.
    static bool ParsePort(const QString& text, int& port);
    // The account to test: no name, receiving on.
    TPop3Config MakePop3Config() const;
    // New settings (account "POP3", an empty UIDL store). With receiving off a port text that is no
    // valid port takes fallbackPort, so no half-made account is taken over.
    TMailReveiveConfig MakeConfig(const std::vector<TFilterRuleItem>& rules, int fallbackPort) const;
};
