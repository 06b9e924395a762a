#pragma once
// The modal window "メール受信": receives the new mail of a project's POP3 account on a worker thread,
// shows progress, a status log and the detailed receive log, and closes by itself when all went
// well. The creator shows it modally and reads ReceiveResult; writing the project file with the
// updated UIDL store is the creator's business.
//
// Unattended runs (the scheduler) call SetUnattended(true) before showing it: no modal question or
// warning then waits for anyone, and the window closes by itself whatever the result.
#include "TEmlReceiveSession.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWidget;
class TMailReveiveConfig;

class TFormEmlReceive : public QDialog {
    Q_OBJECT
public:
    using TLogHandler = std::function<void(const QString& text, bool detail)>;

    TFormEmlReceive(QWidget* owner, TMailReveiveConfig& settings);
    ~TFormEmlReceive() override;

    // Told of every log line, on the window's thread.
    TLogHandler OnLog;
    void SetUnattended(bool unattended) { FSession.SetUnattended(unattended); }
    // The folder of the numbered working copies (KeltraLOGS in the documents folder by default).
    void SetWorkingCopyDir(const QString& dir) { FSession.SetWorkingCopyDir(dir); }
    // Whoever keeps the UIDL store on disk writes it here, on the worker's thread, after every saved
    // message; UidlRecordFailed tells afterwards whether that stopped the receive.
    void SetOnUidlRecorded(std::function<void()> handler) { FSession.SetOnUidlRecorded(std::move(handler)); }
    bool UidlRecordFailed() const { return FSession.UidlRecordFailed(); }

    // -1 before the worker started, 2 while it runs; then 0 done, 1 cancelled, 2 failed.
    int ReceiveResult() const { return FSession.ReceiveResult(); }

    // Shows the window modally, receives, and returns ReceiveResult.
    int Receive();
    // One log line into the window (and to OnLog).
    void AddLog(const QString& text, bool detail);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void AddLines(const QList<TReceiveLogLine>& lines);
    void ShowProgress(const TEmlReceiveWorker::TProgress& progress);
    void ActionMailCancelExecute();
    void Finish(int result);

    TEmlReceiveSession FSession;
    bool FStarted = false;
    QWidget* PanelTop;
    QLabel* LabelProgressStatus;
    QProgressBar* ProgressBarStatus;
    QProgressBar* ProgressBarPop3;
    QPushButton* BtnMailCancel;
    QTabWidget* PageControl1;
    QPlainTextEdit* MemoStatus;
    QPlainTextEdit* MemoMailReceiveLog;
    QWidget* PanelButton;
    QPushButton* BtnClose;
};
