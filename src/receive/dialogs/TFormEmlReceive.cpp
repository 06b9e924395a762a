/*
 * Shows a mail receive in a dialog while TEmlReceiveSession does the work. The first show event
 * queues the session's start; from then on its signals bring log lines, progress and finally the
 * result. Cancelling only passes the request to the session, and the window stays until Finish is
 * told of the end. Finish then swaps the progress panel for the close button, or closes the window
 * at once after a success or an unattended run.
 */
#include "TFormEmlReceive.h"

#include "Help.h"
#include "MemoAppend.h"
#include "TWindowProgram.h"

#include "TMailReveiveConfig.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// With wrapping off, each log line keeps one row and long ones scroll sideways. The name is read
// as Latin-1, so it should be plain ASCII.
QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, bool wrap) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setReadOnly(true);
    memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    return memo;
}

} // namespace

TFormEmlReceive::TFormEmlReceive(QWidget* owner, TMailReveiveConfig& settings)
    : QDialog(owner), FSession(settings) {
    setObjectName(QStringLiteral("FormEmlReceive"));
    setWindowTitle(QStringLiteral("メール受信"));
    Gui::SetWindowHelp(this, HelpPage::Receive);
    resize(426, 190);
    auto* layout = new QVBoxLayout(this);

    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    auto* top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(0, 0, 0, 0);
    auto* bars = new QVBoxLayout;
    LabelProgressStatus = new QLabel(PanelTop);
    LabelProgressStatus->setObjectName(QStringLiteral("LabelProgressStatus"));
    ProgressBarStatus = new QProgressBar(PanelTop);
    ProgressBarStatus->setObjectName(QStringLiteral("ProgressBarStatus"));
    ProgressBarPop3 = new QProgressBar(PanelTop);
    ProgressBarPop3->setObjectName(QStringLiteral("ProgressBarPop3"));
    for (QProgressBar* bar : {ProgressBarStatus, ProgressBarPop3}) {
        bar->setTextVisible(false);
        bar->setMaximumHeight(12);
        bar->setValue(0);
    }
    bars->addWidget(LabelProgressStatus);
    bars->addWidget(ProgressBarStatus);
    bars->addWidget(ProgressBarPop3);
    top->addLayout(bars, 1);
    auto* cancel = new QAction(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("ActionMailCancel"));
    connect(cancel, &QAction::triggered, this, [this] { ActionMailCancelExecute(); });
    BtnMailCancel = new QPushButton(cancel->text(), PanelTop);
    BtnMailCancel->setObjectName(QStringLiteral("BtnMailCancel"));
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press Cancel during a
    // receive.
    BtnMailCancel->setAutoDefault(false);
    connect(BtnMailCancel, &QPushButton::clicked, cancel, &QAction::trigger);
    top->addWidget(BtnMailCancel, 0, Qt::AlignVCenter);
    layout->addWidget(PanelTop);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    MemoStatus = MakeMemo(PageControl1, "MemoStatus", true);
    MemoMailReceiveLog = MakeMemo(PageControl1, "MemoMailReceiveLog", false);
    PageControl1->addTab(MemoStatus, QStringLiteral("処理状況(&1)"));
    PageControl1->addTab(MemoMailReceiveLog, QStringLiteral("受信ログ(&2)"));
    PageControl1->setCurrentIndex(0);
    layout->addWidget(PageControl1, 1);

    PanelButton = new QWidget(this);
    PanelButton->setObjectName(QStringLiteral("PanelButton"));
    auto* bottom = new QHBoxLayout(PanelButton);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    BtnClose = new QPushButton(QStringLiteral("閉じる(&C)"), PanelButton);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(BtnClose);
    layout->addWidget(PanelButton);

    // Prepare
    LabelProgressStatus->setText(QStringLiteral("メールサーバーに接続中"));
    PanelButton->hide();
    ProgressBarPop3->setMaximum(1);
    // Connected before the session can start, which happens only after the first show event, so no
    // signal of the run is missed.
    connect(&FSession, &TEmlReceiveSession::LinesArrived, this, &TFormEmlReceive::AddLines);
    connect(&FSession, &TEmlReceiveSession::ProgressChanged, this, &TFormEmlReceive::ShowProgress);
    connect(&FSession, &TEmlReceiveSession::Finished, this, &TFormEmlReceive::Finish);
}

TFormEmlReceive::~TFormEmlReceive() = default;

// The dialog code from exec is ignored: Finish closes with Accepted even after a failed unattended
// run, so only the session's result tells how it went.
int TFormEmlReceive::Receive() {
    exec();
    return ReceiveResult();
}

void TFormEmlReceive::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Showing the window again must not start a second receive.
    if (FStarted)
        return;
    FStarted = true;
    // Once the window is on screen.
    QTimer::singleShot(0, this, [this] { FSession.Start(); });
}

void TFormEmlReceive::AddLog(const QString& text, bool detail) {
    AddLines({{text, detail}});
}

// Each line goes to OnLog first, in order, and then the batch is appended to the memos in one
// step. Of three lines with one marked as detail, the log page gets three and the status page two.
void TFormEmlReceive::AddLines(const QList<TReceiveLogLine>& lines) {
    QStringList all, status;
    for (const TReceiveLogLine& line : lines) {
        if (OnLog)
            OnLog(line.Text, line.Detail);
        all.append(line.Text);
        if (!line.Detail)
            status.append(line.Text);
    }
    AppendMemoLines(MemoMailReceiveLog, all);
    AppendMemoLines(MemoStatus, status);
}

void TFormEmlReceive::ShowProgress(const TEmlReceiveWorker::TProgress& progress) {
    // An empty label means no new text, so the previous one stays.
    if (!progress.Label.isEmpty())
        LabelProgressStatus->setText(progress.Label);
    // The maximum is set before the value because QProgressBar ignores a value outside its range.
    // It is at least 1, since a range of 0 to 0 would show a busy indicator: with no messages the
    // bar is 0 of 1, thus empty.
    ProgressBarPop3->setMaximum(std::max(progress.AccountCount, 1));
    ProgressBarPop3->setValue(progress.Account);
    ProgressBarStatus->setMaximum(std::max(progress.MessageCount, 1));
    ProgressBarStatus->setValue(progress.Message);
}

void TFormEmlReceive::ActionMailCancelExecute() {
    FSession.Cancel();
}

void TFormEmlReceive::Finish(int result) {
    PanelTop->hide();
    PanelButton->show();
    // Logged before the window may close, so OnLog gets this line in unattended runs too.
    if (result == 1)
        AddLog(QStringLiteral("キャンセルされました。"), false);
    // A cancelled or failed run (1 or 2) with a user present leaves the window open, so that the
    // log can be read.
    if (result == 0 || FSession.IsUnattended()) {
        hide();
        // Calls done directly, because reject might still see a running session and turn the
        // closing into a cancel.
        done(QDialog::Accepted);
    }
}

// Closing (title bar, Escape) while the worker runs is the cancel command; the window goes only
// after its worker.
void TFormEmlReceive::closeEvent(QCloseEvent* event) {
    if (FSession.IsRunning()) {
        event->ignore();
        ActionMailCancelExecute();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape comes here without a close event, so the running check is needed in both places.
void TFormEmlReceive::reject() {
    if (FSession.IsRunning()) {
        ActionMailCancelExecute();
        return;
    }
    QDialog::reject();
}
