/*
 * Holds a protocol log in the read-only memo of a modeless window; the memo is the only store, so
 * Lines reads the entries back from its text.
 */
#include "TFormPop3EventLog.h"

#include "Help.h"
#include "MemoAppend.h"
#include "TWindowProgram.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TFormPop3EventLog::TFormPop3EventLog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormPop3EventLog"));
    setWindowTitle(QStringLiteral("プロトコルログ"));
    Gui::SetWindowHelp(this, HelpPage::ProtocolLog);
    setModal(false);
    resize(426, 286);
    auto* layout = new QVBoxLayout(this);
    MemoLog = new QPlainTextEdit(this);
    MemoLog->setObjectName(QStringLiteral("MemoLog"));
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(MemoLog);
}

void TFormPop3EventLog::AddLine(const QString& text) {
    AppendMemoLines(MemoLog, {text});
}

QStringList TFormPop3EventLog::Lines() const {
    const QString text = MemoLog->toPlainText();
    // Splitting an empty string would give one empty entry, hence the separate case for an empty
    // memo.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
