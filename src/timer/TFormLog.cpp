/*
 * Shows a run log in a read-only text box and lets the user save or clear it. SetTimerLog
 * registers a listener with the log; each notice leads to LogChanged, which rebuilds the box from
 * the log's lines. Saving takes the text from the box, while clearing goes to the log itself. The
 * window does not own the log, and its destructor still calls it, so an attached log must outlive
 * the window.
 */
#include "TFormLog.h"

#include "AnsiCodec.h"
#include "Exceptions.h"
#include "Help.h"
#include "TWindowProgram.h"
#include "UserInteraction.h"
#include "WindowHelpers.h"

#include <QAction>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

// The argument is not needed: the window reads from the log it was attached to.
void TFormLogTimerLogNotifyEvent::OnChanged(TTimerLog*) {
    FForm.LogChanged();
}

TFormLog::TFormLog(QWidget* parent) : QMainWindow(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormLog"));
    setWindowTitle(QStringLiteral("ログ"));
    resize(393, 209);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    setCentralWidget(Memo1);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    auto* bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each hint holds two texts parted by a bar: the first becomes the tool tip, the rest the
    // status bar's text.
    auto action = [this, bar](const char* name, const QString& caption, const QString& hint, auto slot) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
        a->setStatusTip(hint.section(QLatin1Char('|'), 1));
        connect(a, &QAction::triggered, this, slot);
        // The tool bar creates the button here, so widgetForAction below has something to find
        // only after this line.
        bar->addAction(a);
        // No menu gives these: the tool bar keeps their letters, and Alt with one presses its button.
        Gui::SetButtonAction(qobject_cast<QToolButton*>(bar->widgetForAction(a)), a);
        return a;
    };
    action("ActionSaveToFile", QStringLiteral("ファイルに保存(&S)"),
           QStringLiteral("ログをファイルに保存|ログをファイルに保存"),
           [this] { ActionSaveToFileExecute(); });
    action("ActionClearLog", QStringLiteral("ログの消去"), QStringLiteral("ログの消去|ログの消去"),
           [this] { ActionClearLogExecute(); });
    action("ActionClose", QStringLiteral("閉じる(&X)"), QStringLiteral("閉じる|閉じる"), [this] { close(); });
    Gui::SetWindowHelp(this, HelpPage::TimerLog);
    Gui::CentreWindow(this, nullptr);
}

// The log holds a plain pointer to the listener, so it is taken off before the members are
// destroyed.
TFormLog::~TFormLog() {
    if (FTimerLog)
        FTimerLog->RemoveListener(FListener.get());
}

// Needs a log that is not null. The old listener leaves the old log first, because assigning the
// new one deletes it and the log would keep a dangling pointer.
void TFormLog::SetTimerLog(TTimerLog* log) {
    if (FTimerLog)
        FTimerLog->RemoveListener(FListener.get());
    FTimerLog = log;
    FListener = std::make_unique<TFormLogTimerLogNotifyEvent>(*this);
    FTimerLog->AddListener(FListener.get());
    // Shows the lines written before the window was attached.
    LogChanged();
}

QString TFormLog::GetText() const {
    return Memo1->toPlainText();
}

void TFormLog::LogChanged() {
    Memo1->setPlainText(FTimerLog->GetLines().join(QLatin1Char('\n')));
    // Replacing the text loses the scroll position; going to the end keeps the newest line in
    // view.
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
    // A line written during a run shows while the run goes on.
    Memo1->repaint();
}

void TFormLog::ActionSaveToFileExecute() {
    QString path;
    if (!UserInteraction().GetSaveFileName(
            QString(), QStringLiteral("ログファイル(*.LOG *.log);;すべてのファイル(*)"), path))
        return;
    // A name without a suffix gets one: run becomes run.LOG, while run.txt stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".LOG");
    try {
        // An empty box still splits into one empty line, so the file then holds a single CR LF.
        SaveLines(GetText().split(QLatin1Char('\n')), path);
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
    }
}

void TFormLog::SaveLines(const QStringList& lines, const QString& path) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    // Converted before writing, so that the check below compares bytes with bytes and not with
    // characters.
    const QByteArray bytes = Platform::UnicodeToAnsi(text);
    // Writes to a temporary file that replaces the target only on commit; a failure before that
    // leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EInOutError(QStringLiteral("%1 に書き込めません。\n%2").arg(path, f.errorString()));
}

// Does nothing while no log is attached.
void TFormLog::ActionClearLogExecute() {
    if (FTimerLog)
        FTimerLog->Clear();
}
