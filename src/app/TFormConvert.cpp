/*
 * Shows a conversion run in a window: a result grid above a log, with progress in the status bar,
 * and commands to save, cancel, close and open the project settings. Run() starts the TConvertRun,
 * which calls back through the view methods for log lines, progress and its end. Window messages
 * are handled meanwhile, so a close or a command can arrive in the middle of a run. FDepth counts
 * the steps of this window on the call stack; while it is above 0 or the run is busy, a close is
 * only noted, and CloseIfRequested carries it out later. Closing stores the window's place and
 * column widths.
 */
#include "TFormConvert.h"

#include "Exceptions.h"
#include "Help.h"
#include "TCSVSaveParam.h"
#include "TDialogForm.h"
#include "TFormConvertDialogs.h"
#include "TItemGrid.h"
#include "TWindowProgram.h"
#include "Tautoexecparam.h"
#include "Tparamformconvert.h"
#include "UserInteraction.h"
#include "UtilityCodePage.h"
#include "WindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// "tip|status text": the first part is the tool tip, the second the status-bar text.
void SetHint(QAction* action, const QString& hint) {
    // "保存|text" gives the tool tip "保存" and the status text "text"; a hint without a bar goes to
    // both.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// The commands catch here and show the message, because an exception must not travel out through
// Qt's event handling.
void ShowError(const Exception& e) {
    UserInteraction().ShowError(e.Message());
}

} // namespace

TFormConvert::TFormConvert(QWidget* owner, std::unique_ptr<TConvertRun> run,
                           std::unique_ptr<TFormConvertDialogs> dialogs)
    : QMainWindow(owner), FRun(std::move(run)), FDialogs(std::move(dialogs)) {
    setObjectName(QStringLiteral("FormConvert"));
    setWindowTitle(QStringLiteral("変換結果"));
    // An accepted close deletes the window, and the run and dialogs it owns go with it, so it must
    // be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    // The run does not own its view; the window owns the run, so the pointer stays good as long as
    // the run lives.
    FRun->SetView(this);
    FDialogs->SetOwner(this);

    ActionConfigProject = MakeAction("ActionConfigProject", QStringLiteral("プロジェクトの設定"),
                                     QStringLiteral("プロジェクトの設定|プロジェクトの設定"));
    // Enabled once the owner says how to open the project settings.
    ActionConfigProject->setEnabled(false);
    ActionSave = MakeAction("ActionSave", QStringLiteral("保存(&S)"),
                            QStringLiteral("保存|変換結果をファイルに保存します。"));
    ActionCancel = MakeAction("ActionCancel", QStringLiteral("キャンセル"),
                              QStringLiteral("キャンセル|変換処理を中止します。"));
    // Escape belongs to cancel while the run goes; EndRun hands it to the close action.
    ActionCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    ActionCloseConvertForm = MakeAction("ActionCloseConvertForm", QStringLiteral("閉じる"),
                                        QStringLiteral("変換結果画面を閉じます。"));
    connect(ActionConfigProject, &QAction::triggered, this, [this] { ConfigProjectCommand(); });
    connect(ActionSave, &QAction::triggered, this, [this] { SaveCommand(); });
    connect(ActionCancel, &QAction::triggered, this, [this] { FRun->Cancel(); });
    connect(ActionCloseConvertForm, &QAction::triggered, this, &QWidget::close);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("PanelMain"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    FSplitter = new QSplitter(Qt::Vertical, central);
    FSplitter->setObjectName(QStringLiteral("Splitter1"));
    // The grid works on the run's own table, not a copy, which is why the destructor removes it
    // first.
    FItemGrid = new TItemGrid(FRun->Result(), FSplitter);
    FItemGrid->SetColWidthMode(0);
    MemoMessage = new QPlainTextEdit(FSplitter);
    MemoMessage->setObjectName(QStringLiteral("MemoMessage"));
    MemoMessage->setReadOnly(true);
    MemoMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMessage->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("コピー(&C)"), MemoMessage);
    copy->setObjectName(QStringLiteral("MenuLogCopy"));
    connect(copy, &QAction::triggered, this, [this] {
        // selectedText() separates lines with U+2029, which is replaced so that other programs see
        // ordinary line breaks.
        QApplication::clipboard()->setText(
            MemoMessage->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
    });
    auto* selectAll = new QAction(QStringLiteral("すべて選択(&L)"), MemoMessage);
    selectAll->setObjectName(QStringLiteral("MenuLogSelectAll"));
    connect(selectAll, &QAction::triggered, MemoMessage, &QPlainTextEdit::selectAll);
    auto* separator = new QAction(MemoMessage);
    separator->setSeparator(true);
    auto* saveLog = new QAction(QStringLiteral("ログをファイルに保存する(&S)"), MemoMessage);
    saveLog->setObjectName(QStringLiteral("MenuLogCopySave"));
    connect(saveLog, &QAction::triggered, this, [this] { SaveLog(); });
    MemoMessage->addActions({copy, selectAll, separator, saveLog});
    FSplitter->addWidget(FItemGrid);
    FSplitter->addWidget(MemoMessage);
    FSplitter->setStretchFactor(0, 3);
    FSplitter->setStretchFactor(1, 1);
    layout->addWidget(FSplitter, 1);

    auto* buttons = new QHBoxLayout;
    auto* config = new QToolButton(central);
    config->setObjectName(QStringLiteral("SpeedButton1"));
    config->setDefaultAction(ActionConfigProject);
    config->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    config->setToolButtonStyle(Qt::ToolButtonIconOnly);
    buttons->addWidget(config);
    buttons->addStretch(1);
    auto makeButton = [central](const char* name, QAction* action) {
        auto* b = new QToolButton(central);
        b->setObjectName(QString::fromLatin1(name));
        Gui::SetButtonAction(b, action);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(90);
        return b;
    };
    BtnSave = makeButton("BtnSave", ActionSave);
    // One button with two roles: it cancels during the run, and EndRun gives it the close action.
    BtnClose = makeButton("BtnClose", ActionCancel);
    auto* help = new QToolButton(central);
    help->setObjectName(QStringLiteral("BtnHelp"));
    help->setText(QStringLiteral("ヘルプ(&H)"));
    help->setMinimumWidth(90);
    connect(help, &QToolButton::clicked, this, [] { Platform::ShowHelpPage(HelpPage::Convert); });
    Gui::SetWindowHelp(this, HelpPage::Convert);
    for (QToolButton* b : {BtnSave, BtnClose, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    FStatusText = new QLabel(statusBar());
    FStatusText->setObjectName(QStringLiteral("StatusText"));
    FStatusText->setMinimumWidth(100);
    ProgressBar1 = new QProgressBar(statusBar());
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(fontMetrics().height());
    statusBar()->addWidget(FStatusText);
    statusBar()->addWidget(ProgressBar1, 1);

    const TParamFormConvert& settings = TParamFormConvert::GetInstance();
    // The default size and centring come first and stand when no place was stored; otherwise the
    // stored geometry replaces them.
    resize(640, 480);
    Gui::CentreWindow(this, owner);
    if (settings.GetConvertFormSize()) {
        setGeometry(settings.GetWindowLeft(), settings.GetWindowTop(), settings.GetWindowWidth(),
                    settings.GetWindowHeight());
        // A place stored on another screen layout may lie off this one.
        Gui::KeepOnScreen(this);
    }
    if (settings.GetConvertFormColSize()) {
        // Grid column 0 of the stored widths is the row numbers, which size themselves here.
        for (int c = 0; c < FRun->Result().GetColCount(); ++c)
            FItemGrid->SetColWidth(c, settings.GetColumnWidth(c + 1));
        FItemGrid->SetColWidthMode(2);
    }
    // There is nothing to save yet; EndRun turns the action on.
    ActionSave->setEnabled(false);
}

TFormConvert::~TFormConvert() {
    // The grid reads the run's table, which goes with the members before the child widgets.
    delete FItemGrid;
}

QAction* TFormConvert::MakeAction(const char* name, const QString& caption, const QString& hint) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    SetHint(a, hint);
    addAction(a);
    return a;
}

// FDepth is a counter, not a flag, because the settings dialog can open inside a run and raise it
// to 2. The catch makes sure an Exception does not skip the decrement, without which the window
// could not close.
void TFormConvert::Run() {
    ++FDepth;
    try {
        RunSteps();
    } catch (const Exception& e) {
        ShowError(e);
    }
    --FDepth;
    CloseIfRequested();
}

void TFormConvert::RunSteps() {
    // The log starts afresh with the notes kept in FNotes, so they stand above the run's own
    // lines.
    MemoMessage->clear();
    for (const QString& note : FNotes)
        MemoMessage->appendPlainText(note);
    if (OnStarted)
        OnStarted();
    AdjustRowHeights();
    // Does not return until the run has ended; the view methods below are called from inside it.
    FRun->Run();
    const bool unattended = TAutoExecParam::GetInstance().IsAutoExec();
    if (FRun->IsCloseRequested()) {
        // Closed before its end: nothing is reported, saved or mailed.
        FExitCode = TConvertRun::RunFailed;
        return;
    }
    // A failed run gives the log as much room as the grid, since the reason stands there: a height
    // of 480 is split 240 to 240.
    if (FRun->GetResult() == TConvertRun::Failed)
        FSplitter->setSizes({height() / 2, height() / 2});
    if (unattended) {
        FExitCode = FRun->EndUnattended(TAutoExecParam::GetInstance(), OnUnattendedReleaseLock);
        // The window goes away by itself after these two results. It only asks for the close, as
        // FDepth is still above 0 here and closeEvent would refuse; Run() closes once it has
        // counted down. With other results the window stays open and the owner is told the exit
        // code.
        if (FExitCode == TConvertRun::Done || FExitCode == TConvertRun::SaveFailed) {
            FRun->RequestClose();
            return;
        }
        if (OnUnattendedEnded)
            OnUnattendedEnded(FExitCode);
    } else if (FRun->GetResult() == TConvertRun::Failed) {
        // Only for a run with a user: EndUnattended does its own reporting, and a second call
        // would repeat it.
        FRun->ReportFailure();
    }
}

// Called after each decrement of FDepth. If the settings dialog ends during a run, the count falls
// from 2 to 1 and nothing happens yet; the call at the end of Run() finds 0 and closes.
void TFormConvert::CloseIfRequested() {
    if (FRun->IsCloseRequested() && FDepth == 0 && !FRun->IsBusy())
        close();
}

// Works from the current height, so calls add up: 20 becomes 40, and another call makes 80.
void TFormConvert::AdjustRowHeights() {
    if (FRun->HasMultiLineParam())
        FItemGrid->SetDefaultRowHeight(FItemGrid->GetDefaultRowHeight() * 2);
}

// ---- the run's view

void TFormConvert::AddLog(const QString& text) {
    MemoMessage->appendPlainText(text);
    // Lets the new line appear at once, but clicks and close requests are handled in here too.
    // Callers must expect the run's cancel or close state to have changed on return.
    UserInteraction().ProcessMessages();
}

void TFormConvert::SetStatusText(const QString& text) {
    FStatusText->setText(text);
}

void TFormConvert::SetMailCount(int count) {
    // A negative count is raised to 0. The range 0 to 0 makes Qt draw a busy bar instead of a
    // share.
    ProgressBar1->setRange(0, std::max(count, 0));
    ProgressBar1->setValue(0);
    FItemGrid->SetItemCount(FRun->Result().GetRowCount());
    FItemGrid->AdjustColWidths();
}

void TFormConvert::StepProgress(int position, int count) {
    ProgressBar1->setValue(position);
    // Mail 3 of 10 shows as "(3/10)".
    SetStatusText(QStringLiteral("(%1/%2)").arg(position).arg(count));
}

void TFormConvert::ResultChanged() {
    // The grid does not follow the table by itself; it has to be told the new row count.
    FItemGrid->SetItemCount(FRun->Result().GetRowCount());
}

void TFormConvert::RunEnded(bool failed) {
    // The run can report an end again when the after-tasks of a later save fail. The controls are
    // switched over only the first time, while OnEnded hears of each report.
    if (!FEnded) {
        FEnded = true;
        EndRun();
    }
    if (OnEnded)
        OnEnded(failed);
}

void TFormConvert::EndRun() {
    ActionSave->setEnabled(true);
    // Escape is taken from cancel before close gets it, because Qt treats a shortcut held by two
    // active actions as ambiguous and triggers neither.
    ActionCancel->setShortcut(QKeySequence());
    ActionCloseConvertForm->setShortcut(QKeySequence(Qt::Key_Escape));
    // A button holding two actions would show a menu arrow.
    BtnClose->removeAction(ActionCancel);
    Gui::SetButtonAction(BtnClose, ActionCloseConvertForm);
    // Cursor and scroll bar both go to the end, so the last log lines are in view when the user
    // looks at the result.
    MemoMessage->moveCursor(QTextCursor::End);
    MemoMessage->verticalScrollBar()->setValue(MemoMessage->verticalScrollBar()->maximum());
    ProgressBar1->hide();
    UserInteraction().ProcessMessages();
}

// ---- commands

void TFormConvert::SetConfigProject(std::function<void()> open) {
    FConfigProject = std::move(open);
    // An empty function turns the action off again.
    ActionConfigProject->setEnabled(bool(FConfigProject));
}

void TFormConvert::ConfigProjectCommand() {
    if (!FConfigProject)
        return;
    // The modal dialog runs its own message loop (a run waits under it); a close asked for
    // meanwhile waits for it.
    ++FDepth;
    try {
        FConfigProject();
    } catch (const Exception& e) {
        ShowError(e);
    }
    --FDepth;
    CloseIfRequested();
}

void TFormConvert::SaveCommand() {
    // The action is also reachable while messages run inside another step. This keeps a save from
    // starting before the run has finished, inside a settings dialog or during another save.
    if (!FRun->IsFinished() || FDepth > 0 || FRun->IsBusy())
        return;
    ++FDepth;
    // Stands in when no FSaveParam is set; the choices made in the dialogs then last for this one
    // save only.
    TCSVSaveParam own;
    try {
        FRun->SaveCommand(*FDialogs, FSaveParam ? *FSaveParam : own);
    } catch (const Exception& e) {
        ShowError(e);
    }
    --FDepth;
    CloseIfRequested();
}

void TFormConvert::SaveLog() {
    QString path;
    if (!FDialogs->GetLogFileName(path))
        return;
    try {
        // The log view separates lines with "\n" alone, and the file gets "\r\n", also after the
        // last line: "a\nb" is written as "a\r\nb\r\n".
        TUtilityCodePage::SaveToFile(
            path,
            MemoMessage->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")) +
                QStringLiteral("\r\n"),
            0);
    } catch (const Exception& e) {
        ShowError(e);
    }
}

void TFormConvert::closeEvent(QCloseEvent* event) {
    // The run, a save or the error mail is on the call stack: they end first.
    if (FDepth > 0 || FRun->IsBusy()) {
        // The close is refused now but remembered, and the run is asked to stop; CloseIfRequested
        // repeats it when the stack is clear.
        FRun->RequestClose();
        event->ignore();
        return;
    }
    event->accept();
    // A window can receive more than one close event before it is deleted; the settings are stored
    // and OnFinished is called only for the first.
    if (FClosed)
        return;
    FClosed = true;
    TParamFormConvert& settings = TParamFormConvert::GetInstance();
    // geometry() leaves out the window frame, which matches setGeometry in the constructor.
    // Storing the outer frame would shift the window at each opening.
    const QRect frame = geometry();
    settings.SetWindowLeft(frame.left());
    settings.SetWindowTop(frame.top());
    settings.SetWindowWidth(frame.width());
    settings.SetWindowHeight(frame.height());
    // The row-number header comes first, so result column c is stored at c + 1; the constructor
    // reads the widths back with the same shift.
    std::vector<int> widths{FItemGrid->verticalHeader()->width()};
    for (int c = 0; c < FRun->Result().GetColCount(); ++c)
        widths.push_back(FItemGrid->GetColWidth(c));
    settings.SetColumnWidths(widths);
    // Comes last, so the owner finds place and widths already in the settings.
    if (OnFinished)
        OnFinished(this);
}
