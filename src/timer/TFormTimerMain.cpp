/*
 * Edits a schedule of conversions and runs its rows, by hand or when they come due. Timer1 ticks
 * into Timer1Timer, which lets FQueue collect due rows; RunQueue takes them one by one and RunItem
 * converts each with a TTimerRun that uses this window as its host. The run handles window events
 * through that host, so ticks, clicks and closing can arrive while RunItem is still on the stack.
 * FRun, FBusy, FStopRequested and FClosing keep those nested calls apart. The first show defers
 * StartupIdle to the event loop, and closeEvent stops the timer, saves the settings and quits.
 */
#include "TFormTimerMain.h"

#include "Exceptions.h"
#include "Help.h"
#include "TFormLog.h"
#include "TFormTimerConfig.h"
#include "TFormTimerConvert.h"
#include "TFormTimerTask.h"
#include "TQtUserInteraction.h"
#include "TTaskTrayIcon.h"
#include "TTimerProjectGrid.h"
#include "TWindowProgram.h"
#include "Tappini.h"
#include "TimerClock.h"
#include "UserInteraction.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <utility>

namespace {

// Milliseconds between two due checks.
constexpr int kTimerInterval = 10000;
const QString kTitle = QStringLiteral("KeltraTimer");

QString ScheduleFilter() {
    // An extension .abc gives "*.abc *.ABC", so both spellings match where file names are case
    // sensitive.
    const QString ext = TTimerProject::GetFileExtension();
    return QStringLiteral("プロジェクトグループ(*%1 *%2);;すべてのファイル(*)").arg(ext, ext.toUpper());
}

// The tray image: idle, or converting.
QIcon TrayImage(bool converting) {
    QPixmap pixmap(32, 32);
    // A new pixmap holds undefined pixels, so the corners around the disc have to be cleared
    // first.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(converting ? QColor(0xE8, 0x9B, 0x14) : QColor(0x1E, 0x6F, 0xC8));
    painter.setPen(Qt::white);
    // The circle spans 2 to 30 of 32 pixels, which leaves room for the white outline at the edges.
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    painter.setFont(QFont(QString(), 13, QFont::Bold));
    painter.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("T"));
    return QIcon(pixmap);
}

} // namespace

// ---- dialogs

std::unique_ptr<TTimerProjectItem> TFormTimerMainDialogs::EditItem(QWidget* owner,
                                                                   const TTimerProjectItem* current) {
    // The current row is only read. An accepted edit comes back as a new object that the caller
    // owns, so cancelling leaves the schedule as it was.
    TFormTimerTask dialog(owner);
    if (current)
        dialog.LoadItem(*current);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return dialog.MakeItem();
}

void TFormTimerMainDialogs::EditSettings(QWidget* owner, TVantorTimerConfig& config) {
    TFormTimerConfig dialog(owner, config);
    dialog.exec();
}

void TFormTimerMainDialogs::ShowAbout(QWidget* owner) {
    TFormTimerAbout dialog(owner);
    dialog.exec();
}

// ---- the window

TFormTimerMain::TFormTimerMain(std::unique_ptr<TFormTimerMainDialogs> dialogs,
                               std::unique_ptr<ITaskTrayIcon> tray, const QStringList& arguments,
                               QWidget* parent)
    : QMainWindow(parent), FDialogs(std::move(dialogs)), FTray(std::move(tray)),
      FProject(std::make_unique<TTimerProject>()), FArguments(arguments) {
    setObjectName(QStringLiteral("FormTimerMain"));
    resize(546, 395);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    // The main program's settings hold for the conversions here too (the NKF choice); the scheduler
    // only reads them.
    TAppIni::GetInstance().SetSaveOnDestroy(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerInterval);
    connect(Timer1, &QTimer::timeout, this, [this] { Run([this] { Timer1Timer(); }); });

    FGrid = new TTimerProjectGrid(this);
    FGrid->SetProject(FProject.get());
    // Actions come before everything that looks them up by name: the menus, the buttons below and
    // the tray menu.
    CreateActions();
    CreateMenus();

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->addWidget(FGrid, 1);
    auto* buttons = new QVBoxLayout;
    for (const char* name :
         {"ActionScheduleAdd", "ActionScheduleEdit", "ActionScheduleDelete", "ActionScheduleConvert"}) {
        auto* b = new QToolButton(central);
        // Dropping the six letters of "Action" turns "ActionScheduleAdd" into "BtnScheduleAdd".
        b->setObjectName(QStringLiteral("Btn") + QString::fromLatin1(name).mid(6));
        Gui::SetButtonAction(b, Action(name));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    setCentralWidget(central);

    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // These two states hold only while the menu is open; exec() returns once it has closed.
        Action("ActionScheduleCopy")->setEnabled(FGrid->GetSelectedItem() != nullptr);
        Action("ActionSchedulePaste")->setEnabled(FGrid->CanPaste());
        PopupMenuProjectGrid->exec(FGrid->viewport()->mapToGlobal(pos));
        // A disabled action ignores its shortcut too, and UpdateActions does not touch these two,
        // so they are enabled again for Ctrl+C and Ctrl+V.
        Action("ActionScheduleCopy")->setEnabled(true);
        Action("ActionSchedulePaste")->setEnabled(true);
    });
    connect(FGrid, &QAbstractItemView::doubleClicked, this,
            [this] { Run([this] { ActionScheduleGridDblClickExecute(); }); });

    PopupMenuTrayIcon = new QMenu(this);
    PopupMenuTrayIcon->setObjectName(QStringLiteral("PopupMenuTrayIcon"));
    QAction* restore = PopupMenuTrayIcon->addAction(QStringLiteral("元のサイズに戻す"));
    restore->setObjectName(QStringLiteral("PopupMenuItemTrayIconRestore"));
    connect(restore, &QAction::triggered, this, &TFormTimerMain::RestoreFromTray);
    PopupMenuTrayIcon->addSeparator();
    // The same action as in the file menu, so leaving from the tray also passes through close()
    // and closeEvent.
    PopupMenuTrayIcon->addAction(Action("ActionFileExit"));
    FTray->SetContextMenu(PopupMenuTrayIcon);
    FTray->SetOnDoubleClick([this] { RestoreFromTray(); });
    SetTrayIdle();
    // The icon is prepared now but appears only when HideToTray shows it.
    FTray->SetVisible(false);

    SetFileName(QString());
    UpdateActions();
}

TFormTimerMain::~TFormTimerMain() {
    // The log window listens to the log, and the grid reads the schedule: both go first.
    delete FLogForm;
    // Child widgets are destroyed by the base class, after members such as FProject are gone, so
    // the grid has to let go of the schedule here.
    FGrid->SetProject(nullptr);
}

// Finds an action by its object name and gives null for an unknown one. Callers use the result
// directly, so the name must match one given to MakeAction.
QAction* TFormTimerMain::Action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

bool TFormTimerMain::IsTimerOn() const {
    return Timer1->isActive();
}

QAction* TFormTimerMain::MakeAction(const char* name, const QString& caption, const QString& hint,
                                    const QKeySequence& shortcut, void (TFormTimerMain::*slot)()) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    // The hint is "short|long": the part before the bar becomes the tool tip, the part after it
    // the status bar text. An empty hint leaves both empty.
    a->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    a->setStatusTip(hint.section(QLatin1Char('|'), 1));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    // Each action goes through Run, so a command may throw and the user sees the message.
    connect(a, &QAction::triggered, this, [this, slot] { Run([this, slot] { (this->*slot)(); }); });
    // Being attached to the window itself, the shortcut does not depend on a menu or tool bar
    // holding the action.
    addAction(a);
    return a;
}

void TFormTimerMain::CreateActions() {
    using M = TFormTimerMain;
    MakeAction("ActionFileCreate", QStringLiteral("新規作成(&N)"), QStringLiteral("新規作成|新規作成"),
               QKeySequence(QStringLiteral("Ctrl+N")), &M::ActionFileCreateExecute);
    MakeAction("ActionFileOpen", QStringLiteral("開く(&O)"), QStringLiteral("開く|開く"),
               QKeySequence(QStringLiteral("Ctrl+O")), &M::ActionFileOpenExecute);
    MakeAction("ActionFileSave", QStringLiteral("上書き保存(&S)"), QStringLiteral("上書き保存|上書き保存"),
               QKeySequence(QStringLiteral("Ctrl+S")), &M::ActionFileSaveExecute);
    MakeAction("ActionFileSaveAs", QStringLiteral("名前を付けて保存(&A)"),
               QStringLiteral("名前を付けて保存|名前を付けて保存"), {}, &M::ActionFileSaveAsExecute);
    MakeAction("ActionFileExit", QStringLiteral("閉じる(&X)"), QStringLiteral("閉じる|閉じる"), {},
               &M::ActionFileExitExecute);
    MakeAction("ActionScheduleAdd", QStringLiteral("追加(&A)"),
               QStringLiteral("スケジュールの追加|スケジュールの追加"), {}, &M::ActionScheduleAddExecute);
    MakeAction("ActionScheduleEdit", QStringLiteral("編集(&E)"),
               QStringLiteral("スケジュールの編集|スケジュールの編集"), {}, &M::ActionScheduleEditExecute);
    MakeAction("ActionScheduleDelete", QStringLiteral("削除(&D)"),
               QStringLiteral("スケジュールの削除|スケジュールの削除"), {}, &M::ActionScheduleDeleteExecute);
    MakeAction("ActionScheduleConvert", QStringLiteral("変換(&Y)"), QStringLiteral("変換開始|変換開始"), {},
               &M::ActionScheduleConvertExecute);
    QAction* start = MakeAction("ActionScheduleStart", QStringLiteral("タイマー開始(&S)"),
                                QStringLiteral("タイマー開始|タイマー開始"), QKeySequence(Qt::Key_F5),
                                &M::ActionScheduleStartExecute);
    start->setCheckable(true);
    MakeAction("ActionScheduleCopy", QStringLiteral("コピー(&C)"), QString(),
               QKeySequence(QStringLiteral("Ctrl+C")), &M::ActionScheduleCopyExecute);
    MakeAction("ActionSchedulePaste", QStringLiteral("貼り付け(&V)"), QString(),
               QKeySequence(QStringLiteral("Ctrl+V")), &M::ActionSchedulePasteExecute);
    MakeAction("ActionSettingAll", QStringLiteral("全般設定(&C)"), QString(), {},
               &M::ActionSettingAllExecute);
    MakeAction("ActionHelpShow", QStringLiteral("トピックの検索(&H)"), QString(), QKeySequence(Qt::Key_F1),
               &M::ActionHelpShowExecute);
    MakeAction("ActionHelpTimerLogForm", QStringLiteral("タイマーログ(&T)"), QString(), {}, &M::ShowLogForm);
    MakeAction("ActionHelpVersion", QStringLiteral("バージョン情報(&A)"), QString(), {},
               &M::ActionHelpVersionExecute);
}

// Menus, tool bar and context menu share the same QAction objects, so a state set in UpdateActions
// shows in all of them at once. CreateActions must have run before.
void TFormTimerMain::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    for (const char* name : {"ActionFileCreate", "ActionFileOpen", "ActionFileSave", "ActionFileSaveAs"})
        file->addAction(Action(name));
    file->addSeparator();
    file->addAction(Action("ActionFileExit"));
    QMenu* schedule = menuBar()->addMenu(QStringLiteral("スケジュール(&S)"));
    for (const char* name : {"ActionScheduleAdd", "ActionScheduleEdit", "ActionScheduleDelete"})
        schedule->addAction(Action(name));
    schedule->addSeparator();
    schedule->addAction(Action("ActionScheduleCopy"));
    schedule->addAction(Action("ActionSchedulePaste"));
    schedule->addSeparator();
    schedule->addAction(Action("ActionScheduleConvert"));
    schedule->addAction(Action("ActionScheduleStart"));
    menuBar()->addMenu(QStringLiteral("設定(&C)"))->addAction(Action("ActionSettingAll"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->addAction(Action("ActionHelpShow"));
    help->addAction(Action("ActionHelpTimerLogForm"));
    help->addSeparator();
    help->addAction(Action("ActionHelpVersion"));

    QToolBar* bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* name : {"ActionFileCreate", "ActionFileOpen", "ActionFileSave"})
        bar->addAction(Action(name));
    bar->addSeparator();
    bar->addAction(Action("ActionScheduleStart"));
    bar->addAction(Action("ActionHelpTimerLogForm"));
    // Alt with the letter a tool bar button shows presses it; save and the timer show none, for the
    // schedule menu has their letter (their menus and Ctrl+S, F5 reach them).
    for (const char* name : {"ActionFileCreate", "ActionFileOpen", "ActionHelpTimerLogForm"})
        Gui::SetButtonAction(qobject_cast<QToolButton*>(bar->widgetForAction(Action(name))), Action(name));
    // Tool buttons show the icon text, while the menus keep the full caption with its letter.
    Action("ActionFileSave")->setIconText(QStringLiteral("上書き保存"));
    Action("ActionScheduleStart")->setIconText(QStringLiteral("タイマー開始"));

    PopupMenuProjectGrid = new QMenu(this);
    PopupMenuProjectGrid->setObjectName(QStringLiteral("PopupMenuProjectGrid"));
    for (const char* name : {"ActionScheduleAdd", "ActionScheduleEdit", "ActionScheduleDelete"})
        PopupMenuProjectGrid->addAction(Action(name));
    PopupMenuProjectGrid->addSeparator();
    PopupMenuProjectGrid->addAction(Action("ActionScheduleCopy"));
    PopupMenuProjectGrid->addAction(Action("ActionSchedulePaste"));
}

// Derives the states from the timer and FRun, so it has to be called after either of them changes.
void TFormTimerMain::UpdateActions() {
    const bool on = IsTimerOn();
    // A click flips a checkable action before its command runs, and StartupIdle starts the timer
    // without a click; setting the mark from the timer keeps both cases right. setChecked does not
    // emit triggered, so the command is not run again.
    Action("ActionScheduleStart")->setChecked(on);
    for (const char* name : {"ActionScheduleAdd", "ActionScheduleEdit", "ActionScheduleDelete"})
        Action(name)->setEnabled(!on);
    // One run at a time: a run by hand waits until the one in progress has ended.
    Action("ActionScheduleConvert")->setEnabled(!on && !FRun);
}

// Qt does not support exceptions thrown out of a slot, so the handlers wired through here end them
// at this point. The two catches differ in their text: Exception already carries a QString, while
// what() is bytes in the local encoding.
void TFormTimerMain::Run(const std::function<void()>& command) {
    try {
        command();
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
    } catch (const std::exception& e) {
        UserInteraction().ShowError(QString::fromLocal8Bit(e.what()));
    }
}

void TFormTimerMain::SetFileName(const QString& path) {
    FFileName = path;
    // "/data/day.kpg" gives the title "KeltraTimer day.kpg"; an empty path leaves only the program
    // name and the space.
    setWindowTitle(kTitle + QLatin1Char(' ') + QFileInfo(path).fileName());
}

void TFormTimerMain::LoadSchedule(const QString& path) {
    try {
        FProject->Clear();
        FProject->LoadFromFile(path);
        SetFileName(path);
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
    }
    // Also reached after a failed load, since Clear() has changed the rows by then and the grid
    // must show that.
    FGrid->Refresh();
}

// ---- start-up

void TFormTimerMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again when the window returns from the tray, but start-up must happen once.
    if (FShown)
        return;
    FShown = true;
    // A zero timer lets the show finish first; StartupIdle then runs from the event loop.
    QTimer::singleShot(0, this, [this] { StartupIdle(); });
}

void TFormTimerMain::StartupIdle() {
    try {
        // The settings come first because the steps below, and changeEvent when the window is
        // minimised, read them.
        FConfig.Load();
        // A schedule given on the command line (opened from the file manager) comes first.
        QString file;
        for (const QString& a : FArguments)
            if (QFileInfo(a).isFile()) {
                // Stored as an absolute path, because closeEvent saves it as the last file and a
                // later start may have another working directory.
                file = QFileInfo(a).absoluteFilePath();
                break;
            }
        // The remembered file is used only if the setting asks for it and the file still exists; a
        // file deleted meanwhile is passed over without a message.
        if (file.isEmpty() && FConfig.GetOpenFile() && QFileInfo(FConfig.GetLastFile()).isFile())
            file = FConfig.GetLastFile();
        if (!file.isEmpty())
            LoadSchedule(file);
        // The command is a toggle, so this relies on the timer still being off. The schedule is
        // loaded by now, so the first tick finds its rows.
        if (FConfig.GetStartTimer())
            ActionScheduleStartExecute();
        if (FConfig.GetStartupMinimized())
            showMinimized();
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
    }
}

// ---- timer and queue

void TFormTimerMain::ActionScheduleStartExecute() {
    // Both directions of the toggle cancel a run in progress, including one started by hand.
    if (FRun)
        FRun->Cancel();
    // Has to be cleared before the branches. When stopping, CancelConversion sets it again if a
    // run is up, so the queue ends after that row. When starting, a request left from an earlier
    // stop would keep RunQueue from taking even one row.
    FStopRequested = false;
    QAction* start = Action("ActionScheduleStart");
    if (IsTimerOn()) {
        Timer1->stop();
        start->setToolTip(QStringLiteral("タイマー開始"));
        start->setStatusTip(QStringLiteral("タイマー開始"));
        CancelConversion();
    } else {
        // The queue gets its starting time before ticks arrive. QTimer fires first after a full
        // interval, so the first check comes about 10 seconds later.
        FQueue.Start(TimerClock::Now());
        Timer1->start();
        start->setToolTip(QStringLiteral("タイマー停止"));
        start->setStatusTip(QStringLiteral("タイマー停止"));
    }
    UpdateActions();
}

void TFormTimerMain::Timer1Timer() {
    // Tick is called even during a run, so that rows coming due meanwhile are queued. If RunQueue
    // is already on the stack, its loop takes them; the test below only prevents a second runner
    // inside the first.
    const bool due = FQueue.Tick(*FProject, TimerClock::Now());
    if (due && !FBusy && !FRun)
        RunQueue();
}

void TFormTimerMain::RunQueue() {
    FBusy = true;
    // Cleans up in a destructor so that it also happens when a row throws. If FBusy stayed set,
    // neither a tick nor RunQueueLater would start the queue again.
    struct End {
        TFormTimerMain& form;
        ~End() {
            form.FBusy = false;
            form.statusBar()->showMessage(QStringLiteral("変換終了"));
            form.FStopRequested = false;
        }
    } end{*this};
    // Both flags can change during RunItem, which handles window events, so they are tested again
    // before each row.
    while (!FStopRequested && !FClosing) {
        // Rows deleted or replaced while they waited are passed over.
        const TTimerProjectItem* row = FQueue.TakeNext(*FProject);
        if (!row)
            break;
        statusBar()->showMessage(QStringLiteral("変換中"));
        // A failed row brings up the log, and the loop goes on with the next one.
        if (RunItem(*row))
            ShowLogForm();
    }
}

void TFormTimerMain::RunQueueLater() {
    // Waits for the event loop so that the caller has unwound, and tests the state when the call
    // fires, not when it was requested. A tick may have started the queue in between, or the user
    // may have stopped the timer.
    QTimer::singleShot(0, this, [this] {
        if (IsTimerOn() && !FBusy && !FRun && !FQueue.IsEmpty())
            Run([this] { RunQueue(); });
    });
}

bool TFormTimerMain::RunItem(const TTimerProjectItem& item) {
    // The run lives only for this call. It calls back into this window for its view, the tray
    // image and the handling of events.
    TTimerRun run(FTimerLog, *this);
    FRun = &run;
    UpdateActions();
    // Declared after run and therefore destroyed before it: FRun is null again before the object
    // it pointed to goes away, also when the run throws. The result has been computed by then.
    struct End {
        TFormTimerMain& form;
        ~End() {
            form.FRun = nullptr;
            form.UpdateActions();
        }
    } end{*this};
    return run.RunItem(item);
}

void TFormTimerMain::CancelConversion() {
    if (!FRun)
        return;
    // Cancel() concerns the row being converted, FStopRequested the rows waiting behind it. The
    // run window's own cancel button leaves the flag alone, so the queue then continues with the
    // next row. Without a run nothing is set.
    FRun->Cancel();
    FStopRequested = true;
}

std::unique_ptr<ITimerRunView> TFormTimerMain::CreateRunView(TTimerRun& run) {
    // The returned pointer owns the window; a QObject deleted early leaves its parent's list, so
    // it is not deleted twice. The parent is still needed, because RestoreFromTray finds run
    // windows among the children.
    auto form = std::make_unique<TFormTimerConvert>(this, run);
    // While the program sits in the tray the run works unseen.
    if (isVisible() && !isMinimized())
        form->show();
    return form;
}

void TFormTimerMain::SetTrayConverting() {
    FTray->SetIcon(TrayImage(true), kTitle + QStringLiteral(" - 変換中 -"));
}

void TFormTimerMain::SetTrayIdle() {
    FTray->SetIcon(TrayImage(false), kTitle);
}

// Handles the waiting events from within the run. Timer ticks, commands and even closeEvent can
// therefore execute before this returns, and they must not assume that the window is idle.
void TFormTimerMain::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TFormTimerMain::WaitForMessages(int msecs) {
    // A nested event loop keeps the window responsive while waiting. Quitting the application ends
    // this loop as well, so closing cuts the wait short.
    QEventLoop loop;
    // The local loop is the receiver, so if it ends early the pending shot is dropped with it.
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

void TFormTimerMain::SetWaitingForOtherRun(bool waiting) {
    statusBar()->showMessage(waiting ? QStringLiteral("ほかの自動実行が終わるのを待っています。")
                                     : QStringLiteral("変換中"));
}

// ---- commands

void TFormTimerMain::ActionFileCreateExecute() {
    // With no name, the next save asks for a path and does not overwrite the file that was open
    // before.
    SetFileName(QString());
    FProject->Clear();
    FGrid->Refresh();
}

void TFormTimerMain::ActionFileExitExecute() {
    close();
}

void TFormTimerMain::ActionFileOpenExecute() {
    // The current path goes in as the suggestion and is replaced by the user's choice.
    QString path = FFileName;
    if (UserInteraction().GetOpenFileName(QString(), ScheduleFilter(), path))
        LoadSchedule(path);
}

void TFormTimerMain::ActionFileSaveExecute() {
    if (FFileName.isEmpty()) {
        ActionFileSaveAsExecute();
        return;
    }
    FProject->SaveToFile(FFileName);
}

void TFormTimerMain::ActionFileSaveAsExecute() {
    QString path = FFileName;
    if (!UserInteraction().GetSaveFileName(QString(), ScheduleFilter(), path))
        return;
    // "daily" gets the schedule extension, while "daily.txt" is kept as typed, because any suffix
    // counts.
    if (QFileInfo(path).suffix().isEmpty())
        path += TTimerProject::GetFileExtension();
    // Saving comes before the new name is taken over: if writing throws, the window keeps its old
    // name and Run shows the error.
    FProject->SaveToFile(path);
    SetFileName(path);
}

void TFormTimerMain::ActionScheduleAddExecute() {
    if (auto item = FDialogs->EditItem(this, nullptr)) {
        FProject->Add(std::move(item));
        FGrid->Refresh();
    }
}

void TFormTimerMain::ActionScheduleEditExecute() {
    const TTimerProjectItem* current = FGrid->GetSelectedItem();
    if (!current)
        return;
    auto item = FDialogs->EditItem(this, current);
    if (!item)
        return;
    // Deleting and inserting at one index keeps the row's place. With rows A, B, C and B edited,
    // index 1 gives first A, C and then A, new B, C. The pointer current must not be used after
    // the deletion.
    const int index = FGrid->GetCurrentRow();
    FProject->DeleteAt(index);
    FProject->Insert(index, std::move(item));
    FGrid->Refresh();
}

void TFormTimerMain::ActionScheduleDeleteExecute() {
    const TTimerProjectItem* current = FGrid->GetSelectedItem();
    if (!current)
        return;
    // Only Yes deletes; No and Cancel both leave the row.
    if (UserInteraction().Ask(QStringLiteral("選択されているプロジェクトを削除します。\nよろしいですか。"),
                              IUserInteraction::Buttons::YesNoCancel,
                              IUserInteraction::Answer::No) != IUserInteraction::Answer::Yes)
        return;
    FProject->Delete(current);
    FGrid->Refresh();
}

void TFormTimerMain::ActionScheduleConvertExecute() {
    const TTimerProjectItem* row = FGrid->GetSelectedItem();
    // FRun is tested here as well as in UpdateActions, so that a second run cannot start inside
    // the first however the command is reached.
    if (!row || FRun)
        return;
    if (RunItem(*row))
        ShowLogForm();
    // The timer may have been started while this run was going. Ticks then queued rows but could
    // not start the queue because FRun was set, so it is started from here.
    RunQueueLater();
}

void TFormTimerMain::ActionScheduleGridDblClickExecute() {
    // A double click calls the command directly and so gets past the disabled edit action; the
    // timer has to be tested here.
    if (IsTimerOn())
        return;
    ActionScheduleEditExecute();
}

void TFormTimerMain::ActionScheduleCopyExecute() {
    FGrid->CopySelected();
}

void TFormTimerMain::ActionSchedulePasteExecute() {
    FGrid->Paste();
}

void TFormTimerMain::ActionSettingAllExecute() {
    // The dialog works on FConfig itself, and changeEvent reads it at every minimising, so a new
    // tray choice applies without a restart.
    FDialogs->EditSettings(this, FConfig);
}

void TFormTimerMain::ActionHelpShowExecute() {
    Platform::ShowHelpPage(HelpPage::TimerMain);
}

void TFormTimerMain::ActionHelpVersionExecute() {
    FDialogs->ShowAbout(this);
}

void TFormTimerMain::ShowLogForm() {
    // Created on first use and kept for later calls. The QPointer turns null if the window is ever
    // deleted, and the next call then builds a new one.
    if (!FLogForm) {
        FLogForm = new TFormLog(this);
        FLogForm->SetTimerLog(&FTimerLog);
    }
    // From the tray it shows when the program is restored.
    if (isVisible() && !isMinimized())
        FLogForm->show();
}

// ---- tray and closing

void TFormTimerMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Other changes, and state changes that do not end minimised, such as maximising, need nothing
    // more.
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Without a tray the window stays an ordinary minimised window.
    if (FConfig.GetInTaskTray() && FTray->IsAvailable())
        QTimer::singleShot(0, this, [this] { HideToTray(); });
}

void TFormTimerMain::HideToTray() {
    // The icon appears before the windows vanish, so that there is a way back at any moment.
    FTray->SetVisible(true);
    // Remembers the windows for RestoreFromTray through QPointers, which turn null for a window
    // deleted in the meantime, such as that of a run that has ended.
    FHiddenForms = Gui::HideTopLevelWindows();
}

void TFormTimerMain::RestoreFromTray() {
    // The log and run windows opened while in the tray come back too.
    if (FLogForm && !FHiddenForms.contains(FLogForm.data()))
        FHiddenForms.prepend(FLogForm.data());
    // A run window that CreateRunView left hidden is not in the list yet; being a child of this
    // window, it is found here.
    for (QWidget* w : findChildren<TFormTimerConvert*>())
        if (!FHiddenForms.contains(w))
            FHiddenForms.prepend(w);
    // exchange empties the member before the windows are shown, so another restore does not work
    // on the old list.
    Gui::RestoreWindows(this, std::exchange(FHiddenForms, {}));
    FTray->SetVisible(false);
}

void TFormTimerMain::closeEvent(QCloseEvent* event) {
    // A run in progress stops at its next mail; closing is always allowed.
    CancelConversion();
    // Unlike FStopRequested, this is not cleared again. It keeps RunQueue from taking another row
    // and tells the run, through IsTerminating, that the program is ending.
    FClosing = true;
    Timer1->stop();
    // An unsaved schedule, or one whose file has disappeared, is stored as empty, so the next
    // start has no last file to open.
    FConfig.SetLastFile(!FFileName.isEmpty() && QFileInfo(FFileName).isFile() ? FFileName : QString());
    // Going through Run turns a failed write into a message, and closing continues.
    Run([this] { FConfig.Save(); });
    if (FLogForm)
        FLogForm->close();
    FTray->SetVisible(false);
    event->accept();
    // The program ends with this window, also from the tray or while a run window is still up; a run
    // in progress ends at its next mail, and the event loop returns once it has.
    QCoreApplication::quit();
}

// ---- program entry

int RunTimerWindow(const QStringList& arguments) {
    // Comes before any window is made; the exit code 2 marks a start without a display.
    if (Gui::RefuseWithoutDisplay(QStringLiteral("画面がないため、ウィンドウを開けません。")))
        return 2;
    TQtUserInteraction ui;
    // Installed outside the try block, because the catch below still shows its error through
    // UserInteraction().
    TScopedUserInteraction scope(&ui);
    // Has to live as long as the event loop, since Qt drops a translator when it is destroyed.
    QTranslator translator;
    Gui::InstallQtTranslation(translator);
    int code = 0;
    try {
        // Created inside the try block, so the window is destroyed before the translator and the
        // interaction object it may still use.
        TFormTimerMain form(std::make_unique<TFormTimerMainDialogs>(), std::make_unique<TTaskTrayIcon>(),
                            arguments);
        // A session that ends (SIGTERM) closes the window as the user would.
        const Gui::TCloseOnTerminate closeOnTerminate(&form);
        form.show();
        // StartupIdle, queued by the first show, runs once this loop turns. The loop returns after
        // closeEvent has called quit() and a run still on the stack has unwound.
        code = QApplication::exec();
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
    }
    return code;
}
