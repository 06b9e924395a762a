#pragma once
// The send log of a test mail, read-only.
#include <QDialog>

class QPlainTextEdit;

class TFormErrorMailLog : public QDialog {
    Q_OBJECT
public:
    explicit TFormErrorMailLog(QWidget* owner);
    void SetLogText(const QString& text);

private:
    QPlainTextEdit* MemoLogSend;
};
