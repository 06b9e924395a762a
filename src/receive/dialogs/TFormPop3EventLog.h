#pragma once
// The protocol-log window "プロトコルログ": the conversation with the POP3 server, line by line.
// Closing it only hides it, so its lines stay.
#include <QDialog>

class QPlainTextEdit;

class TFormPop3EventLog : public QDialog {
    Q_OBJECT
public:
    explicit TFormPop3EventLog(QWidget* owner);
    void AddLine(const QString& text);
    QStringList Lines() const;

private:
    QPlainTextEdit* MemoLog;
};
