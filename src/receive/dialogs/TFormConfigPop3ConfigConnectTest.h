#pragma once
// The window "接続テスト": tests one POP3 account once it is on screen (connect and log in, count the
// messages, disconnect) and shows the summary or, on request, the whole conversation.
#include "TPop3ConnectTest.h"

#include <QDialog>

#include <memory>

class QAction;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TFormConfigPop3ConfigConnectTest : public QDialog {
    Q_OBJECT
public:
    explicit TFormConfigPop3ConfigConnectTest(QWidget* owner);
    ~TFormConfigPop3ConfigConnectTest() override;

    // The account to test; before the window is shown.
    void SetConfig(const TPop3Config& account) { FAccount = account; }
    // Runs the test (once); the window calls it on its first idle moment.
    void RunTest();
    bool IsTested() const { return FTested; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void AddLine(const QString& text);
    void ShowLines();
    void ActionSaveToFileExecute();

    TPop3Config FAccount;
    std::unique_ptr<TPop3ConnectTest> FTest;
    bool FShown = false;
    bool FTested = false;
    QPlainTextEdit* Memo1;
    QAction* ActionSaveToFile;
    QPushButton* BtnClose;
    QCheckBox* CheckBoxDetailLog;
};
