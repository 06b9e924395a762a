/*
 * Shows the progress of one send job and passes the user's wish to cancel on to it. Run hands
 * control to FFlow, which works through the view methods here to set the label and bar, move the
 * window to the tray or report a problem. While the job runs, clicks are handled whenever
 * ProcessMessages, Wait or a message box processes events, so a cancel can arrive in the middle of
 * such a call. The button, Esc, the tray menu and closing the window all end in BtnCancelClick.
 */
#include "TFormMain.h"

#include "Help.h"
#include "ProgramIcon.h"
#include "TWindowProgram.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace sender {

// FFlow receives the window before the controls below exist, so no view method may be called until
// this constructor has finished.
TFormMain::TFormMain(const QString& jobPath, QWidget* parent) : QWidget(parent), FFlow(*this, jobPath) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(kApplicationTitle);
    // The mail is the main program's: its window and tray icon carry that program's icon.
    setWindowIcon(Gui::ProgramIcon(QStringLiteral("keltramain")));
    Gui::SetWindowHelp(this, HelpPage::Relvox);

    ActionSendMailCancel = new QAction(QStringLiteral("キャンセル"), this);
    ActionSendMailCancel->setObjectName(QStringLiteral("ActionSendMailCancel"));
    ActionSendMailCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    ActionSendMailCancel->setShortcutContext(Qt::WindowShortcut);
    // The shortcut works because the action belongs to the window itself; being in the tray menu
    // would not make Esc work here.
    addAction(ActionSendMailCancel);
    connect(ActionSendMailCancel, &QAction::triggered, this, &TFormMain::BtnCancelClick);
    ActionTrayIconRestoreForm = new QAction(QStringLiteral("元のサイズに戻す(&R)"), this);
    ActionTrayIconRestoreForm->setObjectName(QStringLiteral("ActionTrayIconRestoreForm"));
    connect(ActionTrayIconRestoreForm, &QAction::triggered, this, &TFormMain::TrayIcon1Click);

    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // SetProgress takes 0 to 4. QProgressBar ignores a value outside its range and keeps the last
    // one.
    ProgressBar1->setRange(0, 4);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(16);
    LabelState = new QLabel;
    LabelState->setObjectName(QStringLiteral("LabelState"));
    LabelState->setWordWrap(true);
    LabelState->setTextFormat(Qt::PlainText);
    LabelState->setMinimumWidth(320);
    LabelState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"));
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setMinimumWidth(91);
    // Goes through the action rather than the slot, so button, shortcut and menu share one path.
    connect(BtnCancel, &QPushButton::clicked, ActionSendMailCancel, &QAction::trigger);

    auto* panel1 = new QVBoxLayout;
    panel1->addWidget(ProgressBar1);
    panel1->addWidget(LabelState, 1);
    // Installing the layout on the window makes the window the parent of the controls created
    // above without one.
    auto* panel3 = new QHBoxLayout(this);
    panel3->addLayout(panel1, 1);
    panel3->addWidget(BtnCancel, 0, Qt::AlignTop);

    // The tray icon does not take ownership of its context menu, so the window owns it.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenuTrayIcon"));
    menu->addAction(ActionTrayIconRestoreForm);
    menu->addAction(ActionSendMailCancel);
    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(kApplicationTitle);
    TrayIcon1->setContextMenu(menu);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A right click arrives with another reason and just opens the menu; it must not restore
        // the window.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            TrayIcon1Click();
    });

    resize(426, 35);
    SetStatus(QString());
}

TFormMain::~TFormMain() = default;

// The window is closed after RunJob has returned, because closeEvent refuses to close while the
// flow is running.
int TFormMain::Run() {
    const int result = FFlow.RunJob();
    TrayIcon1->hide();
    close();
    return result;
}

void TFormMain::SetStatus(const QString& text) {
    LabelState->setText(text);
}

void TFormMain::SetProgress(int position) {
    ProgressBar1->setValue(position);
}

// A click on cancel may be handled inside this call, so the flow's state can differ before and
// after it.
void TFormMain::ProcessMessages() {
    QApplication::processEvents();
}

void TFormMain::ShowNormal() {
    showNormal();
    raise();
}

void TFormMain::ShowInTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Nowhere to live but the task bar.
        showMinimized();
        return;
    }
    // The icon appears before the window goes, so the user always has a way back to it.
    TrayIcon1->show();
    hide();
}

// Qt also counts a minimised window as visible; one hidden in the tray is not.
bool TFormMain::IsWindowVisible() const {
    return isVisible();
}

void TFormMain::ShowWindow() {
    show();
}

bool TFormMain::IsTrayIconVisible() const {
    return TrayIcon1->isVisible();
}

bool TFormMain::CanShowBox() const {
    // Without a screen a box would wait for a click nobody can give, and the caller waits for us.
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Blocks until the box is dismissed. A window hidden in the tray is not used as parent, so the box
// stands alone.
void TFormMain::ShowWarning(const QString& message) {
    QMessageBox::warning(isVisible() ? this : nullptr, kApplicationTitle, message);
}

void TFormMain::WriteError(const QString& message) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    std::fflush(stderr);
}

void TFormMain::ShowBalloon(const QString& title, const QString& message) {
    TrayIcon1->showMessage(title, message, QSystemTrayIcon::Critical, 2000);
}

// A local event loop keeps the window painted and the cancel button alive during the wait. A
// cancel does not shorten it, as the timer is what ends the loop.
void TFormMain::Wait(int msecs) {
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // Closing while the mail goes out asks for a cancel; the run closes the window when it ends.
    if (FFlow.Running()) {
        // A second attempt to close does not cancel again; the first request is still being
        // carried out.
        if (!FFlow.CancelRequested())
            BtnCancelClick();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// The hide is put off to the next round of the event loop, so the state change is finished first.
// With no icon shown, as after the fallback in ShowInTray, the window stays in the task bar.
void TFormMain::changeEvent(QEvent* event) {
    // Minimised while a tray icon is shown, the program lives in the tray.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayIcon1->isVisible())
        QTimer::singleShot(0, this, &QWidget::hide);
    QWidget::changeEvent(event);
}

// Called from Qt's event handling, through which an exception must not pass; hence the catch.
void TFormMain::BtnCancelClick() {
    try {
        FFlow.Cancel();
    } catch (const std::exception&) {
        // The send log failed; the cancel stands and the run reports the log's failure.
    }
}

void TFormMain::TrayIcon1Click() {
    showNormal();
    // Lets the window actually appear before it is raised and activated. The icon stays, so
    // minimising sends the window back to the tray.
    QApplication::processEvents();
    raise();
    activateWindow();
}

} // namespace sender
