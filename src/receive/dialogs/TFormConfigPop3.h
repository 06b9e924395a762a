#pragma once
// The dialog "メール受信設定": a project's receive settings (whether to receive, the POP3 account, the
// folders, deletion on the server, the receive conditions) with a connection test of the account.
#include "TConfigPop3Input.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TFrameConfigPop3Filter;

class TFormConfigPop3 : public QDialog {
    Q_OBJECT
public:
    explicit TFormConfigPop3(QWidget* owner);

    void LoadConfig(const TMailReveiveConfig& settings);
    // New settings from the controls, with an empty UIDL store.
    TMailReveiveConfig SaveConfig() const;
    // Shows the first problem in a warning on its field; true when there is none.
    bool Validate(bool checkSaveDir);
    TPop3Config MakePop3Config() const;

    // Shows the connection-test window modally (replaceable for tests).
    std::function<void(QDialog& test)> ShowTestWindow = [](QDialog& test) { test.exec(); };

protected:
    void accept() override;

private:
    TConfigPop3Input Input() const;
    void CheckBoxMailReceiveClick();
    void CheckBoxPOP3SClick();
    void SelectDir(QLineEdit* edit, const QString& caption);
    void BtnTestConnectClick();

    int FLoadedPort = 110;
    QCheckBox* CheckBoxMailReceive;
    QTabWidget* PageControl1;
    QLineEdit* EditHost;
    QCheckBox* CheckBoxPOP3S;
    QLineEdit* EditPort;
    QLineEdit* EditUsername;
    QLineEdit* EditPassword;
    QCheckBox* CheckBoxShowPassword;
    QLineEdit* EditSaveDir;
    QCheckBox* CheckBoxDeleteMail;
    QLineEdit* EditMailBackupDir;
    QPushButton* BtnTestConnect;
    TFrameConfigPop3Filter* FrameConfigPop3Filter1;
};
