#pragma once
// The run window of a scheduled run: the rows as they are converted, the messages, the progress.
// Cancel and close only ask the run to stop before its next mail; the window lives as long as the run.
#include "TTimerRun.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class TItemGrid;

class TFormTimerConvert : public QDialog, public ITimerRunView {
    Q_OBJECT
public:
    TFormTimerConvert(QWidget* parent, TTimerRun& run);
    ~TFormTimerConvert() override;

    void ClearMemo() override;
    void AddMemoLine(const QString& line) override;
    void SetProgress(int position, int maximum) override;
    void HideProgress() override;
    void SetStatusText(const QString& text) override;
    void SetItemCount(int rows) override;
    void DoubleRowHeight() override;

    void BtnCloseClick();

protected:
    // Esc presses the cancel button; the close box only hides the window.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    TTimerRun& FRun;
    TItemGrid* FGrid;
    QPlainTextEdit* MemoMessage;
    QProgressBar* ProgressBar1;
    QStatusBar* StatusBar1;
    QLabel* FStatus;
    QPushButton* BtnClose;
};
