#pragma once
// The log window: the run log's lines as they come, saved to a text file on request.
#include "TTimerLog.h"

#include <QMainWindow>

#include <memory>

class QPlainTextEdit;
class TFormLog;

// The log window's listener: each change of the log shows in the window at once.
class TFormLogTimerLogNotifyEvent : public TTimerLogNotifyEvent {
public:
    explicit TFormLogTimerLogNotifyEvent(TFormLog& form) : FForm(form) {}
    void OnChanged(TTimerLog* log) override;

private:
    TFormLog& FForm;
};

class TFormLog : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormLog(QWidget* parent = nullptr);
    ~TFormLog() override;

    // Shows the log's lines and follows its changes.
    void SetTimerLog(TTimerLog* log);
    QString GetText() const;

    void ActionSaveToFileExecute();
    void ActionClearLogExecute();

    // The plain-text save of the shown lines: system code page, CR LF, an existing file replaced.
    static void SaveLines(const QStringList& lines, const QString& path);

private:
    friend class TFormLogTimerLogNotifyEvent;
    void LogChanged();

    TTimerLog* FTimerLog = nullptr;
    std::unique_ptr<TFormLogTimerLogNotifyEvent> FListener;
    QPlainTextEdit* Memo1;
};
