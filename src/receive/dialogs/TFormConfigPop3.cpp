/*
 * Builds the POP3 settings dialog in code and moves the settings between its controls and the
 * configuration. LoadConfig fills the controls; Input reads them back as one plain value, from
 * which saving, validation and the connection test all work, so they see the same entries. OK
 * closes the dialog only when Validate finds no problem, and the caller then takes the result from
 * SaveConfig. The filter page keeps its own rules and is asked for them only on saving.
 */
#include "TFormConfigPop3.h"

#include "Help.h"
#include "TFormConfigPop3ConfigConnectTest.h"
#include "TFrameConfigPop3Filter.h"
#include "TWindowProgram.h"
#include "UserInteraction.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Turns the input method off, so that hosts, names and folders are typed as direct characters. The
// parent owns the edit.
QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    return edit;
}

// The buddy makes the caption's & letter work: Alt with that letter moves the focus to the edit.
QLabel* MakeLabel(QWidget* parent, const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TFormConfigPop3::TFormConfigPop3(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormConfigPop3"));
    setWindowTitle(QStringLiteral("メール受信設定"));
    Gui::SetWindowHelp(this, HelpPage::Pop3Settings);
    resize(528, 352);
    auto* layout = new QVBoxLayout(this);

    CheckBoxMailReceive = new QCheckBox(QStringLiteral("メールを受信する(&M)"), this);
    CheckBoxMailReceive->setObjectName(QStringLiteral("CheckBoxMailReceive"));
    layout->addWidget(CheckBoxMailReceive);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* server = new QWidget(PageControl1);
    server->setObjectName(QStringLiteral("TabSheetMailServer"));
    auto* grid = new QGridLayout(server);
    EditHost = MakeEdit(server, "EditHost");
    CheckBoxPOP3S = new QCheckBox(QStringLiteral("POP3S(&K)"), server);
    CheckBoxPOP3S->setObjectName(QStringLiteral("CheckBoxPOP3S"));
    CheckBoxPOP3S->setStatusTip(QStringLiteral("SSL/TLSによる通信の暗号化を行います。"));
    CheckBoxPOP3S->setToolTip(CheckBoxPOP3S->statusTip());
    EditPort = MakeEdit(server, "EditPort");
    EditPort->setAlignment(Qt::AlignRight);
    EditPort->setMaxLength(5);
    // Lets through digits and the empty text only. Together with the length limit this still
    // admits 0 or 99999, so the field by itself is no range check.
    EditPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditPort));
    EditPort->setText(QStringLiteral("110"));
    // Room for six digits plus 16 pixels for the frame, one digit more than can be typed.
    EditPort->setMaximumWidth(EditPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    EditUsername = MakeEdit(server, "EditUsername");
    EditPassword = MakeEdit(server, "EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    CheckBoxShowPassword = new QCheckBox(QStringLiteral("表示(&V)"), server);
    CheckBoxShowPassword->setObjectName(QStringLiteral("CheckBoxShowPassword"));
    EditSaveDir = MakeEdit(server, "EditSaveDir");
    EditSaveDir->setStatusTip(QStringLiteral("受信したメールの保存場所を指定します。"));
    CheckBoxDeleteMail =
        new QCheckBox(QStringLiteral("受信したメールをメールサーバーから削除する(&B)"), server);
    CheckBoxDeleteMail->setObjectName(QStringLiteral("CheckBoxDeleteMail"));
    EditMailBackupDir = MakeEdit(server, "EditMailBackupDir");
    EditMailBackupDir->setStatusTip(QStringLiteral("受信メールのバックアップフォルダーを指定します。"));
    BtnTestConnect = new QPushButton(QStringLiteral("接続テスト(&G)"), server);
    BtnTestConnect->setObjectName(QStringLiteral("BtnTestConnect"));
    // Push buttons in a dialog are auto-default unless told otherwise, and would take the Enter
    // key over from OK while they have the focus.
    BtnTestConnect->setAutoDefault(false);

    const auto folderButton = [this, server](const char* actionName, QLineEdit* edit,
                                             const QString& caption) {
        auto* action = new QAction(QStringLiteral("参照"), this);
        action->setObjectName(QString::fromLatin1(actionName));
        connect(action, &QAction::triggered, this, [this, edit, caption] { SelectDir(edit, caption); });
        auto* button = new QToolButton(server);
        // Drops the six letters of "Action": ActionMailBackupDirSelect gives
        // BtnMailBackupDirSelect. The tab order below finds the buttons by these names, so an
        // action renamed here must be renamed there too.
        button->setObjectName(QStringLiteral("Btn") + action->objectName().mid(6));
        button->setDefaultAction(action);
        return button;
    };

    // The row advances with the last widget placed on it, so a new line of fields needs its row++
    // on its final addWidget only.
    int row = 0;
    grid->addWidget(MakeLabel(server, QStringLiteral("POP3サーバー(&O)"), EditHost), row, 0);
    grid->addWidget(EditHost, row, 1, 1, 2);
    grid->addWidget(CheckBoxPOP3S, row++, 3);
    grid->addWidget(MakeLabel(server, QStringLiteral("ポート番号(&N)"), EditPort), row, 0);
    grid->addWidget(EditPort, row++, 1);
    grid->addWidget(MakeLabel(server, QStringLiteral("ユーザーID(&U)"), EditUsername), row, 0);
    grid->addWidget(EditUsername, row++, 1, 1, 2);
    grid->addWidget(MakeLabel(server, QStringLiteral("パスワード(&P)"), EditPassword), row, 0);
    grid->addWidget(EditPassword, row, 1, 1, 2);
    grid->addWidget(CheckBoxShowPassword, row++, 3);
    grid->addWidget(MakeLabel(server, QStringLiteral("保存場所(&F)"), EditSaveDir), row, 0);
    grid->addWidget(EditSaveDir, row, 1, 1, 2);
    grid->addWidget(folderButton("ActionConfigPop3SaveDirSelect", EditSaveDir,
                                 QStringLiteral("受信したメールの保存場所")),
                    row++, 3, Qt::AlignLeft);
    grid->addWidget(CheckBoxDeleteMail, row++, 0, 1, 4);
    grid->addWidget(MakeLabel(server, QStringLiteral("バックアップ場所(&D)"), EditMailBackupDir), row, 0);
    grid->addWidget(EditMailBackupDir, row, 1, 1, 2);
    grid->addWidget(folderButton("ActionMailBackupDirSelect", EditMailBackupDir,
                                 QStringLiteral("受信メールのバックアップフォルダー")),
                    row++, 3, Qt::AlignLeft);
    // An empty row takes the spare height and keeps the test button at the bottom of the page.
    grid->setRowStretch(row++, 1);
    grid->addWidget(BtnTestConnect, row, 0, 1, 4, Qt::AlignRight);
    // The long edits span columns 1 and 2 and the port only column 1, so widening the dialog
    // lengthens the former and leaves the port narrow.
    grid->setColumnStretch(2, 1);
    PageControl1->addTab(server, QStringLiteral("メールサーバーの設定(&1)"));

    auto* filtering = new QWidget(PageControl1);
    filtering->setObjectName(QStringLiteral("TabSheetFiltering"));
    auto* filterLayout = new QVBoxLayout(filtering);
    FrameConfigPop3Filter1 = new TFrameConfigPop3Filter(filtering);
    FrameConfigPop3Filter1->setObjectName(QStringLiteral("FrameConfigPop3Filter1"));
    filterLayout->addWidget(FrameConfigPop3Filter1);
    PageControl1->addTab(filtering, QStringLiteral("メール受信条件(&2)"));
    layout->addWidget(PageControl1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* help = new QPushButton(QStringLiteral("ヘルプ(&H)"), this);
    help->setObjectName(QStringLiteral("BtnHelp"));
    help->setAutoDefault(false);
    for (QPushButton* b : {ok, cancel, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    layout->addWidget(status);
    // No margin below, so that the status bar sits on the dialog's lower edge.
    layout->setContentsMargins(layout->contentsMargins().left(), layout->contentsMargins().top(),
                               layout->contentsMargins().right(), 0);

    // These two use clicked, which Qt emits for the user's action but not for setChecked. Loading
    // therefore raises no question about the port, but has to update the enabled state itself.
    connect(CheckBoxMailReceive, &QCheckBox::clicked, this, [this] { CheckBoxMailReceiveClick(); });
    connect(CheckBoxPOP3S, &QCheckBox::clicked, this, [this] { CheckBoxPOP3SClick(); });
    connect(CheckBoxShowPassword, &QCheckBox::toggled, this,
            [this](bool show) { EditPassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password); });
    connect(BtnTestConnect, &QPushButton::clicked, this, [this] { BtnTestConnectClick(); });
    connect(ok, &QPushButton::clicked, this, &TFormConfigPop3::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { Platform::ShowHelpPage(HelpPage::Pop3Settings); });
    // The hint of the control with the focus goes to the status bar.
    connect(qApp, &QApplication::focusChanged, status, [status, this](QWidget*, QWidget* now) {
        // The signal covers the whole application: now is null when the focus leaves it, and may
        // belong to another window. A control of this dialog without a status tip clears the
        // previous hint, as its text is empty.
        if (now && isAncestorOf(now))
            status->showMessage(now->statusTip());
    });
    // Tab runs down the page as it reads; the folder buttons were made after the rest.
    QWidget* order[] = {EditHost,
                        CheckBoxPOP3S,
                        EditPort,
                        EditUsername,
                        EditPassword,
                        CheckBoxShowPassword,
                        EditSaveDir,
                        findChild<QWidget*>(QStringLiteral("BtnConfigPop3SaveDirSelect")),
                        CheckBoxDeleteMail,
                        EditMailBackupDir,
                        findChild<QWidget*>(QStringLiteral("BtnMailBackupDirSelect")),
                        BtnTestConnect};
    // Each call places one widget directly after its predecessor, so the pairs must be set from
    // first to last for the chain to hold.
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    PageControl1->setCurrentIndex(0);
    // The check box starts unchecked, so both pages are disabled until settings are loaded or the
    // user ticks it.
    CheckBoxMailReceiveClick();
}

// Disables the pages rather than the tab widget, so the tabs can still be switched and looked at.
// The entries stay in the controls, and Input still reads them while receiving is off.
void TFormConfigPop3::CheckBoxMailReceiveClick() {
    const bool on = CheckBoxMailReceive->isChecked();
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->widget(i)->setEnabled(on);
}

// Unticking puts 110 back without asking, whatever port was entered. Ticking changes the port only
// after a Yes; with No a port such as 2995 stays as it is.
void TFormConfigPop3::CheckBoxPOP3SClick() {
    if (!CheckBoxPOP3S->isChecked()) {
        EditPort->setText(QStringLiteral("110"));
        return;
    }
    if (UserInteraction().Ask(QStringLiteral("ポート番号をSSL/TLS標準の 995 に変更しますか？"),
                              IUserInteraction::Buttons::YesNo,
                              IUserInteraction::Answer::Yes) == IUserInteraction::Answer::Yes)
        EditPort->setText(QStringLiteral("995"));
}

// The edit changes only when a folder was chosen; a cancelled selection leaves the old text.
void TFormConfigPop3::SelectDir(QLineEdit* edit, const QString& caption) {
    QString folder;
    if (UserInteraction().SelectDirectory(caption, QString(), QString(), {}, folder))
        edit->setText(folder);
}

void TFormConfigPop3::LoadConfig(const TMailReveiveConfig& settings) {
    const TConfigPop3Input in = TConfigPop3Input::FromConfig(settings);
    CheckBoxMailReceive->setChecked(in.Receive);
    // setChecked does not emit clicked, so the pages are enabled or disabled here by hand.
    CheckBoxMailReceiveClick();
    EditHost->setText(in.Host);
    EditUsername->setText(in.Username);
    EditPassword->setText(in.Password);
    EditPort->setText(in.Port);
    // The port as it was loaded, unaffected by later typing; SaveConfig passes it to MakeConfig
    // beside the text now in the field.
    FLoadedPort = settings.Pop3Config.Port;
    CheckBoxPOP3S->setChecked(in.Pop3s); // no port question while loading
    CheckBoxDeleteMail->setChecked(in.DeleteMail);
    EditSaveDir->setText(in.SaveDir);
    EditMailBackupDir->setText(in.BackupDir);
    FrameConfigPop3Filter1->SetRules(settings.FilterRules);
}

// Takes the texts exactly as they stand, the port included, without trimming or checking them; a
// bad entry is reported by Validate, not here.
TConfigPop3Input TFormConfigPop3::Input() const {
    TConfigPop3Input in;
    in.Receive = CheckBoxMailReceive->isChecked();
    in.Host = EditHost->text();
    in.Port = EditPort->text();
    in.Username = EditUsername->text();
    in.Password = EditPassword->text();
    in.Pop3s = CheckBoxPOP3S->isChecked();
    in.DeleteMail = CheckBoxDeleteMail->isChecked();
    in.SaveDir = EditSaveDir->text();
    in.BackupDir = EditMailBackupDir->text();
    return in;
}

// Does not validate by itself, so it belongs after the dialog was accepted.
TMailReveiveConfig TFormConfigPop3::SaveConfig() const {
    return Input().MakeConfig(FrameConfigPop3Filter1->GetRules(), FLoadedPort);
}

TPop3Config TFormConfigPop3::MakePop3Config() const {
    return Input().MakePop3Config();
}

// Reports one problem at a time: a warning, then the focus on the field concerned. An empty
// message means there is none. checkSaveDir tells whether the save folder is checked as well.
bool TFormConfigPop3::Validate(bool checkSaveDir) {
    const TConfigPop3Input::TProblem problem = Input().Validate(checkSaveDir);
    if (problem.Message.isEmpty())
        return true;
    UserInteraction().ShowWarning(problem.Message);
    // The fields named below are all on the first page, which must be in front before one of them
    // takes the focus.
    PageControl1->setCurrentIndex(0);
    // Indexed by the value of problem.Field, so the order must follow that enumeration: 0 is no
    // field and moves no focus, 2 is the port. A value added there needs its entry here.
    QLineEdit* const fields[] = {nullptr, EditHost, EditPort, EditUsername, EditPassword, EditSaveDir};
    if (QLineEdit* field = fields[int(problem.Field)])
        field->setFocus();
    return false;
}

// Replaces the dialog's own accept, so that a failed check leaves the window open with the entries
// intact.
void TFormConfigPop3::accept() {
    if (Validate(true))
        QDialog::accept();
}

// Tests the entries as typed, before anything is saved. The save folder plays no part in
// connecting, so it is left out of the check.
void TFormConfigPop3::BtnTestConnectClick() {
    if (!Validate(false))
        return;
    // Lives on the stack and ends with this function, so ShowTestWindow has to be finished with it
    // when it returns.
    TFormConfigPop3ConfigConnectTest test(this);
    test.SetConfig(MakePop3Config());
    ShowTestWindow(test);
}
