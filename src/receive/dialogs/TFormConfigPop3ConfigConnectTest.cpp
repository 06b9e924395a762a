/*
 * Tests one POP3 account in a dialog and shows the lines the test reports in a read-only memo. The
 * account has to be set before the window is shown, because the first show event queues RunTest,
 * which builds the test from it. While the test runs its lines are appended one by one; afterwards
 * the memo can be refilled with the kept summary or detail lines and saved as text. The test
 * object stays alive with the window, since the check box still reads its lines and done
 * disconnects it.
 */
#include "TFormConfigPop3ConfigConnectTest.h"

#include "AnsiCodec.h"
#include "Help.h"
#include "MemoAppend.h"
#include "TWindowProgram.h"
#include "UserInteraction.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

// The account built here only fills the field until SetConfig replaces it.
TFormConfigPop3ConfigConnectTest::TFormConfigPop3ConfigConnectTest(QWidget* owner)
    : QDialog(owner), FAccount(QString(), QString(), QString(), QString(), 110, false, true, false) {
    setObjectName(QStringLiteral("FormConfigPop3ConfigConnectTest"));
    setWindowTitle(QStringLiteral("接続テスト"));
    Gui::SetWindowHelp(this, HelpPage::Pop3Test);
    resize(426, 286);
    auto* layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // The memo's context menu is built from its own actions, so it offers saving instead of the
    // standard edit menu.
    Memo1->setContextMenuPolicy(Qt::ActionsContextMenu);
    ActionSaveToFile = new QAction(QStringLiteral("名前をつけて保存(&S)"), this);
    ActionSaveToFile->setObjectName(QStringLiteral("ActionSaveToFile"));
    ActionSaveToFile->setStatusTip(QStringLiteral("ファイルに保存します"));
    ActionSaveToFile->setToolTip(QStringLiteral("ファイルに保存します"));
    ActionSaveToFile->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    ActionSaveToFile->setShortcutContext(Qt::WindowShortcut);
    ActionSaveToFile->setEnabled(false);
    Memo1->addAction(ActionSaveToFile);
    // Added to the dialog as well as the memo, so that Ctrl+S works wherever the focus is in the
    // window.
    addAction(ActionSaveToFile);
    layout->addWidget(Memo1, 1);

    auto* bottom = new QHBoxLayout;
    CheckBoxDetailLog = new QCheckBox(QStringLiteral("詳細なログを表示する"), this);
    CheckBoxDetailLog->setObjectName(QStringLiteral("CheckBoxDetailLog"));
    CheckBoxDetailLog->setEnabled(false);
    bottom->addWidget(CheckBoxDetailLog);
    bottom->addStretch(1);
    BtnClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    bottom->addWidget(BtnClose);
    layout->addLayout(bottom);

    connect(ActionSaveToFile, &QAction::triggered, this, [this] { ActionSaveToFileExecute(); });
    connect(CheckBoxDetailLog, &QCheckBox::toggled, this, [this] { ShowLines(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
}

TFormConfigPop3ConfigConnectTest::~TFormConfigPop3ConfigConnectTest() = default;

void TFormConfigPop3ConfigConnectTest::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can get more than one show event; only the first may queue the test.
    if (FShown)
        return;
    FShown = true;
    // A zero timer fires from the event loop, after this show event has been handled.
    QTimer::singleShot(0, this, [this] { RunTest(); });
}

void TFormConfigPop3ConfigConnectTest::RunTest() {
    if (FTest)
        return;
    FTest = std::make_unique<TPop3ConnectTest>(FAccount);
    FTest->OnLine = [this](const QString& text) { AddLine(text); };
    FTest->Run();
    // Without its handler, nothing the test reports later can be appended to a view that ShowLines
    // has refilled.
    FTest->OnLine = {};
    CheckBoxDetailLog->setEnabled(true);
    ActionSaveToFile->setEnabled(true);
    FTested = true;
}

void TFormConfigPop3ConfigConnectTest::AddLine(const QString& text) {
    AppendMemoLines(Memo1, {text});
}

void TFormConfigPop3ConfigConnectTest::ShowLines() {
    if (!FTest)
        return;
    const QStringList& lines = CheckBoxDetailLog->isChecked() ? FTest->DetailLines() : FTest->SummaryLines();
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFormConfigPop3ConfigConnectTest::ActionSaveToFileExecute() {
    QString path;
    QString encoding = QStringLiteral("ANSI");
    if (!UserInteraction().GetSaveTextFileName(QStringLiteral("名前をつけて保存"),
                                               QStringLiteral("テキスト文書(*.txt);;すべてのファイル(*)"),
                                               path, encoding))
        return;
    // "result" becomes "result.txt", while "result.log" keeps its own suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    const QString text = Memo1->toPlainText() + QLatin1Char('\n');
    IUserInteraction& ui = UserInteraction();
    ui.BeginWaitCursor();
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit, so a failed open or write leaves an existing
    // file as it was.
    const bool saved =
        file.open(QIODevice::WriteOnly) &&
        file.write(encoding == QLatin1String("UTF-8") ? text.toUtf8() : Platform::UnicodeToAnsi(text)) >= 0 &&
        file.commit();
    ui.EndWaitCursor();
    if (!saved)
        ui.ShowWarning(QStringLiteral("ファイルに保存できません。\n%1\n%2").arg(path, file.errorString()));
}

// Accepting, rejecting and closing all end here; FTest is still null if the window goes before the
// timer fired.
void TFormConfigPop3ConfigConnectTest::done(int result) {
    if (FTest)
        FTest->Disconnect();
    QDialog::done(result);
}
