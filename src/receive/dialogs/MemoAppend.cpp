#include "MemoAppend.h"

#include <QPlainTextEdit>
#include <QTextCursor>

void AppendMemoLines(QPlainTextEdit* memo, const QStringList& lines) {
    if (lines.isEmpty())
        return;
    memo->appendPlainText(lines.join(QLatin1Char('\n')));
    // The caret at the start of the last line: the view follows it down but not to the right.
    QTextCursor caret = memo->textCursor();
    caret.movePosition(QTextCursor::End);
    caret.movePosition(QTextCursor::StartOfBlock);
    memo->setTextCursor(caret);
    memo->ensureCursorVisible();
}
