#pragma once
// The sending program's only window: a progress bar, the current status and a cancel button, or a
// tray icon when the job asks for one.
#include "TSendMailFlow.h"

#include <QWidget>

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;

namespace sender {

class TFormMain : public QWidget, public ISendMailView {
    Q_OBJECT
public:
    explicit TFormMain(const QString& jobPath, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Runs the job, closes the window and gives the program's exit status.
    int Run();
    TSendMailFlow& Flow() { return FFlow; }

    void SetStatus(const QString& text) override;
    void SetProgress(int position) override;
    void ProcessMessages() override;
    void ShowNormal() override;
    void ShowInTray() override;
    bool IsWindowVisible() const override;
    void ShowWindow() override;
    bool IsTrayIconVisible() const override;
    bool CanShowBox() const override;
    void ShowWarning(const QString& message) override;
    void WriteError(const QString& message) override;
    void ShowBalloon(const QString& title, const QString& message) override;
    void Wait(int msecs) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BtnCancelClick();
    void TrayIcon1Click();

    TSendMailFlow FFlow;
    QProgressBar* ProgressBar1;
    QLabel* LabelState;
    QPushButton* BtnCancel;
    QSystemTrayIcon* TrayIcon1;
    QAction* ActionTrayIconRestoreForm;
    QAction* ActionSendMailCancel;
};

} // namespace sender
