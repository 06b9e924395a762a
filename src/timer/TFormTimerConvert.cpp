/*
 * Shows one run while it works and passes the user's wish to stop back to it. The run pushes rows,
 * messages, status and progress in through the view methods, and the grid is built over the run's
 * own result. Cancel travels the other way, from the button or Esc to FRun.Cancel(). FRun is only
 * a reference, so the run must outlive this window.
 */
#include "TFormTimerConvert.h"

#include "Help.h"
#include "TItemGrid.h"
#include "TWindowProgram.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

TFormTimerConvert::TFormTimerConvert(QWidget* parent, TTimerRun& run) : QDialog(parent), FRun(run) {
    setObjectName(QStringLiteral("FormTimerConvert"));
    setWindowTitle(QStringLiteral("変換結果"));
    Gui::SetWindowHelp(this, HelpPage::TimerConvert);
    resize(587, 376);
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    FGrid = new TItemGrid(FRun.GetResult(), splitter);
    FGrid->SetColWidthMode(0);
    MemoMessage = new QPlainTextEdit(splitter);
    MemoMessage->setObjectName(QStringLiteral("MemoMessage"));
    MemoMessage->setReadOnly(true);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnClose = new QPushButton(QStringLiteral("キャンセル"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setToolTip(QStringLiteral("キャンセル"));
    // A dialog's push buttons are auto-default unless told otherwise, and Enter could then cancel
    // the run by accident.
    BtnClose->setAutoDefault(false);
    buttons->addWidget(BtnClose);
    auto* help = new QPushButton(QStringLiteral("ヘルプ(&H)"), this);
    help->setObjectName(QStringLiteral("BtnHelp"));
    help->setAutoDefault(false);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    connect(BtnClose, &QPushButton::clicked, this, &TFormTimerConvert::BtnCloseClick);
    connect(help, &QPushButton::clicked, this, [] { Platform::ShowHelpPage(HelpPage::TimerConvert); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    FStatus = new QLabel(StatusBar1);
    FStatus->setMinimumWidth(100);
    StatusBar1->addWidget(FStatus);
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    StatusBar1->addWidget(ProgressBar1, 1);
    layout->addWidget(StatusBar1);
}

TFormTimerConvert::~TFormTimerConvert() = default;

void TFormTimerConvert::ClearMemo() {
    MemoMessage->clear();
}

void TFormTimerConvert::AddMemoLine(const QString& line) {
    MemoMessage->appendPlainText(line);
    // appendPlainText follows the text only when the view is already at the bottom; this brings
    // the newest line into sight even after the user scrolled up.
    MemoMessage->verticalScrollBar()->setValue(MemoMessage->verticalScrollBar()->maximum());
}

void TFormTimerConvert::SetProgress(int position, int maximum) {
    // A range of 0 to 0 would turn the bar into Qt's endless busy indicator, so an empty run gets
    // the range 0 to 1.
    ProgressBar1->setMaximum(std::max(1, maximum));
    ProgressBar1->setValue(position);
}

void TFormTimerConvert::HideProgress() {
    ProgressBar1->hide();
}

void TFormTimerConvert::SetStatusText(const QString& text) {
    FStatus->setText(text);
}

void TFormTimerConvert::SetItemCount(int rows) {
    FGrid->SetItemCount(rows);
    FGrid->AdjustColWidths();
}

void TFormTimerConvert::DoubleRowHeight() {
    FGrid->SetDefaultRowHeight(FGrid->GetDefaultRowHeight() * 2);
}

void TFormTimerConvert::BtnCloseClick() {
    FRun.Cancel();
}

// The base reject() is not called, because it would hide the dialog.
void TFormTimerConvert::reject() {
    BtnCloseClick();
}

// QDialog's own handler would call reject(), which here cancels the run and leaves the window up,
// so it is bypassed.
void TFormTimerConvert::closeEvent(QCloseEvent* event) {
    // The run goes on unseen.
    event->accept();
}
