/*
 * Shows a finished log in a read-only text box with a single close button; the caller hands the
 * text over through SetLogText.
 */
#include "TFormErrorMailLog.h"

#include "Help.h"
#include "TWindowProgram.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormErrorMailLog::TFormErrorMailLog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormErrorMailLog"));
    setWindowTitle(QStringLiteral("エラーメール送信ログ"));
    Gui::SetWindowHelp(this, HelpPage::ErrorMailLog);
    MemoLogSend = new QPlainTextEdit(this);
    MemoLogSend->setObjectName(QStringLiteral("MemoLogSend"));
    MemoLogSend->setReadOnly(true);
    // Unwrapped, each log line keeps to one row and long ones are reached by scrolling.
    MemoLogSend->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("BitBtn1"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MemoLogSend, 1);
    layout->addWidget(buttons);
    resize(520, 360);
}

void TFormErrorMailLog::SetLogText(const QString& text) {
    // Replaces what was shown before, and takes markup in the text literally.
    MemoLogSend->setPlainText(text);
}
