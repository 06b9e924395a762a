/*
 * Edits a project's settings on four tabbed pages and works with two stores. The conversion-window
 * and CSV choices are read from the shared TParamFormConvert in the constructor and go back to it
 * in ActionOkExecute. The mail-reading and error-mail values belong to a TSettingFile and move
 * only through LoadFromProject and SaveToProject, which the dialog never calls itself, so its user
 * has to. UpdateEnabled works out from the current checks which controls can be used. The test
 * send, and OK while error mail is switched on, first pass through the same field checks.
 */
#include "TFormSettingProject.h"

#include "Help.h"
#include "MailServerConfig.h"
#include "TFormErrorMailLog.h"
#include "TRelvoxConfig.h"
#include "TSettingFile.h"
#include "Tparamformconvert.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Returns the widget with its own type, so that a control can be created, named and assigned in
// one expression. The names matter beyond the layout: CheckErrorMailFields reports a bad field by
// its object name.
template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QCheckBox(caption, parent), name);
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    return Named(new QLineEdit(parent), name);
}

// The validator accepts an empty text as well as digits, so a blank field has to be handled by
// whoever reads it, as CheckErrorMailFields does for the ports.
QLineEdit* MakeNumberEdit(QWidget* parent, const char* name, int maxLength) {
    QLineEdit* e = MakeEdit(parent, name);
    e->setMaxLength(maxLength);
    // The edit is the validator's parent and deletes it. The validator restrains typing only; text
    // put in with setText does not pass through it.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    return e;
}

// Lets the fields be saved without a check beforehand: text that ReadInteger refuses gives the
// fallback, so an unreadable SMTP port is stored as 25. A readable 0 is returned as 0 and not
// replaced.
int NumberOr(const QLineEdit* edit, int fallback) {
    int value = 0;
    return ReadInteger(edit->text(), value) ? value : fallback;
}

// The field holds a number other than 0.
bool IsPort(const QLineEdit* edit) {
    int value = 0;
    return ReadInteger(edit->text(), value) && value != 0;
}

// Changes the display only; text() returns the real password in both modes, so saving does not
// depend on the check box.
void ShowPassword(QLineEdit* edit, bool shown) {
    edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

} // namespace

TFormSettingProject::TFormSettingProject(QWidget* owner)
    : TDialogForm(owner), FParamFormConvert(TParamFormConvert::GetInstance()) {
    setObjectName(QStringLiteral("FormSettingProject"));
    setWindowTitle(QStringLiteral("プロジェクトの設定"));
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    // All four pages must exist before any value is set below: checking a button of
    // CsvFileExistConfirm can run UpdateEnabled, which reaches into the CSV and the error-mail
    // pages.
    PageControl1->addTab(CreateMailPage(), QStringLiteral("メール"));
    PageControl1->addTab(CreateConvertPage(), QStringLiteral("変換結果画面"));
    PageControl1->addTab(CreateCsvPage(), QStringLiteral("CSVファイル"));
    PageControl1->addTab(CreateErrorMailPage(), QStringLiteral("エラー時メール送信"));

    QDialogButtonBox* buttons = MakeButtons(HelpPage::ProjectSettings);
    SetHint(OkButton(), QStringLiteral("OK|設定を反映し、保存します。"));
    SetHint(buttons->findChild<QPushButton*>(QStringLiteral("BtnCancel")),
            QStringLiteral("キャンセル|現在の設定を破棄し、前の画面に戻ります。"));
    connect(OkButton(), &QPushButton::clicked, this, &TFormSettingProject::ActionOkExecute);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addWidget(buttons);
    layout->addWidget(StatusBar());

    PageControl1->setCurrentIndex(0);
    PageControlErrorMail->setCurrentIndex(0);
    CheckBoxFormSize->setChecked(FParamFormConvert.GetConvertFormSize());
    CheckBoxGridColSize->setChecked(FParamFormConvert.GetConvertFormColSize());
    // The stored number is used directly as the button id, so a CsvFileExistConfirm of 3 checks
    // the last of its four choices. button() returns null for an id the group does not have, so
    // the stored values must stay within the choices listed in CreateCsvPage.
    CsvLinefeedCode->button(FParamFormConvert.GetCsvLinefeedCode())->setChecked(true);
    CsvFileExistConfirm->button(FParamFormConvert.GetCsvFileExistConfirm())->setChecked(true);
    CsvFileBackup->button(FParamFormConvert.GetCsvFileBackup())->setChecked(true);
    // Here the store gives a yes or no, which is turned into an id: true checks button 0, the
    // choice that saves the field names, and false checks button 1.
    CsvWriteColumn->button(FParamFormConvert.IsCsvFileWriteColumn() ? 0 : 1)->setChecked(true);
    CheckBoxPopUserPasswordShow->setChecked(false);
    CheckBoxSmtpPassowrdShow->setChecked(false);
    // Set directly because the lines above do not do it: a check box that is already unchecked
    // emits no toggled signal, and a new line edit shows its text in the clear.
    ShowPassword(EditPopUserPassword, false);
    ShowPassword(EditSmtpPassowrd, false);
    // Sized with the error-mail pages shown, so that switching them on needs no more room.
    PageControl1->setUsesScrollButtons(false);
    PageControlErrorMail->setUsesScrollButtons(false);
    setFixedSize(sizeHint());
    // Signals come only from controls whose state changed, so the boxes that are still unchecked
    // have not yet had their dependent controls switched off; this call does it.
    UpdateEnabled();
}

QWidget* TFormSettingProject::CreateMailPage() {
    auto* page = Named(new QWidget(this), "TabSheetMailParse");
    // Both boxes stay unchecked until LoadFromProject sets them, unlike those of the conversion
    // page, which the constructor fills.
    CheckBoxWithInlineText = MakeCheck(page, "CheckBoxWithInlineText",
                                       QStringLiteral("添付ファイルのインラインテキストをメールの本文に加える"));
    CheckBoxParseBodyHtml = MakeCheck(page, "CheckBoxParseBodyHtml",
                                      QStringLiteral("HTMLメールの場合、本文はHTMLパートから取得する"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(CheckBoxWithInlineText);
    layout->addWidget(CheckBoxParseBodyHtml);
    layout->addStretch(1);
    return page;
}

QWidget* TFormSettingProject::CreateConvertPage() {
    auto* page = Named(new QWidget(this), "TabSheet1");
    CheckBoxFormSize = MakeCheck(page, "CheckBoxFormSize", QStringLiteral("変換結果画面のサイズを保存する(&S)"));
    CheckBoxGridColSize = MakeCheck(page, "CheckBoxGridColSize", QStringLiteral("変換結果画面の列幅を保存する(&R)"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(CheckBoxFormSize);
    layout->addWidget(CheckBoxGridColSize);
    layout->addStretch(1);
    return page;
}

QWidget* TFormSettingProject::CreateCsvPage() {
    auto* page = Named(new QWidget(this), "TabSheetCsv");
    auto* layout = new QVBoxLayout(page);
    // MakeRadioGroup returns the framed box for the layout and hands back the button group through
    // the member passed to it, which is the only place where that member is set.
    layout->addWidget(MakeRadioGroup(page, QStringLiteral("RadioGroupCsvLinefeedCode"),
                                     QStringLiteral("セル内の改行コード"),
                                     {QStringLiteral("Excel形式(LF)"), QStringLiteral("テキスト形式(CRLF)")},
                                     CsvLinefeedCode, 2));
    layout->addWidget(MakeRadioGroup(page, QStringLiteral("RadioGroupCsvFileExistConfirm"),
                                     QStringLiteral("同名のファイルが存在するときの確認"),
                                     {QStringLiteral("毎回確認する"), QStringLiteral("常に上書き保存する"),
                                      QStringLiteral("常に追加保存する"), QStringLiteral("常にキャンセルする")},
                                     CsvFileExistConfirm, 2));
    // The framed box is kept as well as its button group, so that UpdateEnabled can switch off the
    // whole choice with its title.
    RadioGroupCsvFileBackup = MakeRadioGroup(
        page, QStringLiteral("RadioGroupCsvFileBackup"), QStringLiteral("バックアップファイルの作成"),
        {QStringLiteral("毎回確認する"), QStringLiteral("常にバックアップする"), QStringLiteral("常にバックアップしない")},
        CsvFileBackup);
    layout->addWidget(RadioGroupCsvFileBackup);
    layout->addWidget(MakeRadioGroup(page, QStringLiteral("RadioGroupCsvWriteColumn"),
                                     QStringLiteral("CSVファイルのフィールド名"),
                                     {QStringLiteral("保存する"), QStringLiteral("保存しない")}, CsvWriteColumn, 2));
    layout->addStretch(1);
    // An existing file that is never overwritten needs no backup.
    connect(CsvFileExistConfirm, &QButtonGroup::idToggled, this, [this] { UpdateEnabled(); });
    return page;
}

QWidget* TFormSettingProject::CreateErrorMailPage() {
    auto* page = Named(new QWidget(this), "TabSheetErrorMail");
    CheckBoxUseErrorMail =
        MakeCheck(page, "CheckBoxUseErrorMail", QStringLiteral("変換エラーが発生したときメールを送信する"));
    PageControlErrorMail = Named(new QTabWidget(page), "PageControlErrorMail");
    PageControlErrorMail->addTab(CreateSmtpPage(), QStringLiteral("メールサーバー設定(&1)"));
    PageControlErrorMail->addTab(CreateMailDataPage(), QStringLiteral("送信メール設定(&2)"));
    PageControlErrorMail->addTab(CreateSendPage(), QStringLiteral("テスト送信(&3)"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(CheckBoxUseErrorMail);
    layout->addWidget(PageControlErrorMail, 1);
    // Toggling only shows or hides the inner pages. Their fields keep what was typed, and
    // SaveToProject writes it even while error mail is off.
    connect(CheckBoxUseErrorMail, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    return page;
}

QWidget* TFormSettingProject::CreateSmtpPage() {
    auto* page = Named(new QWidget(this), "TabSheetErrorMailSmtp");
    EditSmtp = MakeEdit(page, "EditSmtp");
    EditSmtpPort = MakeNumberEdit(page, "EditSmtpPort", 5);
    CheckBoxPopBeforeSmtp = MakeCheck(page, "CheckBoxPopBeforeSmtp", QStringLiteral("POP before SMTPを使用する(&B)"));
    // The controls that depend on the check box above are children of this panel, because
    // UpdateEnabled finds them by searching the panel. A new POP field needs the same parent to be
    // switched with the others.
    PanelPopBeforeSmtp = Named(new QWidget(page), "PanelPopBeforeSmtp");
    EditPop = MakeEdit(PanelPopBeforeSmtp, "EditPop");
    EditPopPort = MakeNumberEdit(PanelPopBeforeSmtp, "EditPopPort", 5);
    EditPopUserID = MakeEdit(PanelPopBeforeSmtp, "EditPopUserID");
    EditPopUserPassword = MakeEdit(PanelPopBeforeSmtp, "EditPopUserPassword");
    CheckBoxPopUserPasswordShow =
        MakeCheck(PanelPopBeforeSmtp, "CheckBoxPopUserPasswordShow", QStringLiteral("パスワードを表示する"));
    // The wait is in milliseconds, and four digits limit a typed value to 9999.
    EditPopBeforeSmtpTime = MakeNumberEdit(PanelPopBeforeSmtp, "EditPopBeforeSmtpTime", 4);
    CheckBoxSmtpAuth = MakeCheck(page, "CheckBoxSmtpAuth", QStringLiteral(" SMTP認証を使用する(&A)"));
    PanelSmtpAuth = Named(new QWidget(page), "PanelSmtpAuth");
    EditSmtpUserId = MakeEdit(PanelSmtpAuth, "EditSmtpUserId");
    EditSmtpPassowrd = MakeEdit(PanelSmtpAuth, "EditSmtpPassowrd");
    CheckBoxSmtpPassowrdShow =
        MakeCheck(PanelSmtpAuth, "CheckBoxSmtpPassowrdShow", QStringLiteral("パスワードを表示する"));
    ComboBoxSmtpSSLMethod = Named(new QComboBox(PanelSmtpAuth), "ComboBoxSmtpSSLMethod");
    // The stored values 0 to 3 stay what older projects hold; each now connects with TLS 1.2 or later,
    // and the older choice is named beside it.
    ComboBoxSmtpSSLMethod->addItems(
        {QStringLiteral("TLS 1.2以上 (旧設定 SSL 2.0)"), QStringLiteral("TLS 1.2以上 (旧設定 SSL 2.0-3.0)"),
         QStringLiteral("TLS 1.2以上 (旧設定 SSL 3.0)"), QStringLiteral("TLS 1.2以上")});
    // Preselects the last entry until LoadFromProject sets the stored one. The index itself is
    // what SaveServerConfig stores, for example 2 for the third entry, so entries must not be
    // reordered or removed from the middle.
    ComboBoxSmtpSSLMethod->setCurrentIndex(3);
    SetHint(ComboBoxSmtpSSLMethod, QStringLiteral("暗号化|どれを選んでも、TLS 1.2以上で接続し、サーバーの証明書"
                                                  "を検証します。"));

    // Makes a caption whose shortcut key moves the focus to its field. It takes the field's parent
    // as its own, so captions inside a panel are greyed together with the fields by UpdateEnabled.
    auto label = [](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, buddy->parentWidget());
        l->setBuddy(buddy);
        return l;
    };
    auto* pop = new QGridLayout(PanelPopBeforeSmtp);
    // The left margin indents the panel under its check box, which shows what the box controls.
    pop->setContentsMargins(20, 0, 0, 0);
    pop->addWidget(label(QStringLiteral("POPサーバー(&M)"), EditPop), 0, 0);
    pop->addWidget(EditPop, 0, 1);
    pop->addWidget(label(QStringLiteral("ポート番号"), EditPopPort), 0, 2);
    pop->addWidget(EditPopPort, 0, 3);
    pop->addWidget(label(QStringLiteral("ユーザーID(&U)"), EditPopUserID), 1, 0);
    pop->addWidget(EditPopUserID, 1, 1);
    pop->addWidget(label(QStringLiteral("パスワード(&P)"), EditPopUserPassword), 2, 0);
    pop->addWidget(EditPopUserPassword, 2, 1);
    pop->addWidget(CheckBoxPopUserPasswordShow, 2, 2, 1, 2);
    auto* wait = new QHBoxLayout;
    wait->addWidget(label(QStringLiteral("認証後"), EditPopBeforeSmtpTime));
    wait->addWidget(EditPopBeforeSmtpTime);
    // This text belongs to no field, so it is made without the helper, but it still gets the panel
    // as parent to be switched with the rest.
    wait->addWidget(new QLabel(QStringLiteral("ミリ秒待つ"), PanelPopBeforeSmtp));
    wait->addStretch(1);
    pop->addLayout(wait, 3, 1, 1, 3);

    auto* auth = new QGridLayout(PanelSmtpAuth);
    auth->setContentsMargins(20, 0, 0, 0);
    auth->addWidget(label(QStringLiteral("ユーザーID(&I)"), EditSmtpUserId), 0, 0);
    auth->addWidget(EditSmtpUserId, 0, 1);
    auth->addWidget(label(QStringLiteral("パスワード(&W)"), EditSmtpPassowrd), 1, 0);
    auth->addWidget(EditSmtpPassowrd, 1, 1);
    auth->addWidget(CheckBoxSmtpPassowrdShow, 1, 2);
    auth->addWidget(label(QStringLiteral("暗号化"), ComboBoxSmtpSSLMethod), 2, 0);
    auth->addWidget(ComboBoxSmtpSSLMethod, 2, 1);

    auto* layout = new QGridLayout(page);
    layout->addWidget(label(QStringLiteral("SMTPサーバー(&S)"), EditSmtp), 0, 0);
    layout->addWidget(EditSmtp, 0, 1);
    layout->addWidget(label(QStringLiteral("ポート番号"), EditSmtpPort), 0, 2);
    layout->addWidget(EditSmtpPort, 0, 3);
    layout->addWidget(CheckBoxPopBeforeSmtp, 1, 0, 1, 4);
    layout->addWidget(PanelPopBeforeSmtp, 2, 0, 1, 4);
    layout->addWidget(CheckBoxSmtpAuth, 3, 0, 1, 4);
    layout->addWidget(PanelSmtpAuth, 4, 0, 1, 4);
    // Row 5 lies below the last used row, 4, and takes up the spare height, so the fields stay
    // together at the top.
    layout->setRowStretch(5, 1);

    connect(CheckBoxPopBeforeSmtp, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(CheckBoxSmtpAuth, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(CheckBoxPopUserPasswordShow, &QCheckBox::toggled, this,
            [this](bool on) { ShowPassword(EditPopUserPassword, on); });
    connect(CheckBoxSmtpPassowrdShow, &QCheckBox::toggled, this,
            [this](bool on) { ShowPassword(EditSmtpPassowrd, on); });
    return page;
}

QWidget* TFormSettingProject::CreateMailDataPage() {
    auto* page = Named(new QWidget(this), "TabSheetErrorMailData");
    EditFrom = MakeEdit(page, "EditFrom");
    EditFrom->setPlaceholderText(QStringLiteral("差出人のメールアドレス"));
    EditTo = MakeEdit(page, "EditTo");
    EditTo->setPlaceholderText(QStringLiteral("宛先のメールアドレス"));
    EditSubject = MakeEdit(page, "EditSubject");
    MemoBody = Named(new QPlainTextEdit(page), "MemoBody");
    MemoBody->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QFormLayout(page);
    layout->addRow(QStringLiteral("差出人(From)"), EditFrom);
    // The underline splits "To" into two runs drawn without the kerning the label was measured with,
    // which cut the ")" off; measured and drawn alike without it, the caption fits.
    auto* labelTo = new QLabel(QStringLiteral("宛先(&To)"), page);
    labelTo->setObjectName(QStringLiteral("LabelTo"));
    QFont noKerning = labelTo->font();
    noKerning.setKerning(false);
    labelTo->setFont(noKerning);
    // Set by hand because addRow links caption and field itself only when the caption is given as
    // a string; with a ready-made label the shortcut key would do nothing.
    labelTo->setBuddy(EditTo);
    layout->addRow(labelTo, EditTo);
    layout->addRow(QStringLiteral("件名(Subject)"), EditSubject);
    // A row with a single widget spans both columns, so the caption and the memo below it use the
    // full width.
    layout->addRow(new QLabel(QStringLiteral("メール本文"), page));
    layout->addRow(MemoBody);
    return page;
}

QWidget* TFormSettingProject::CreateSendPage() {
    auto* page = Named(new QWidget(this), "TabSheetErrorMailSend");
    auto* label = Named(
        new QLabel(QStringLiteral("現在の設定でエラーメールを送信し、メールを送信できることを確認します。"), page),
        "LabelErrorMailSend");
    label->setWordWrap(true);
    auto* send = Named(new QPushButton(QStringLiteral("エラーメールの送信"), page), "BtnErrorMailSend");
    connect(send, &QPushButton::clicked, this, &TFormSettingProject::ActionErrorMailSendExecute);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    // Without the alignment the vertical layout would stretch the button over the whole width of
    // the page.
    layout->addWidget(send, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return page;
}

// Works out the dependent states afresh from the current checks and keeps nothing in between, so
// repeated calls do no harm. It needs all pages to have been built.
void TFormSettingProject::UpdateEnabled() {
    // Id 3 is the choice that always cancels when the file exists. The backup choice is only
    // greyed then; its checked button stays and is still stored by ActionOkExecute.
    RadioGroupCsvFileBackup->setEnabled(CsvFileExistConfirm->checkedId() != 3);
    PageControlErrorMail->setVisible(CheckBoxUseErrorMail->isChecked());
    // The search goes through all levels below the panel, so captions and the show-password box
    // are switched as well as the edits. The panel itself stays enabled.
    for (QWidget* w : PanelPopBeforeSmtp->findChildren<QWidget*>())
        w->setEnabled(CheckBoxPopBeforeSmtp->isChecked());
    for (QWidget* w : PanelSmtpAuth->findChildren<QWidget*>())
        w->setEnabled(CheckBoxSmtpAuth->isChecked());
}

// Compares the whole caption with the outer tabs only, so the inner error-mail pages cannot be
// reached this way. A caption that matches none leaves the current page as it is.
void TFormSettingProject::ShowPage(const QString& caption) {
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageControl1->tabText(i) == caption)
            PageControl1->setCurrentIndex(i);
}

// Fills the mail page and the error-mail pages, and leaves the conversion and CSV pages alone,
// since their values do not come from the project. The project must have a MailServerConfig, as
// the pointer is followed without a test.
void TFormSettingProject::LoadFromProject(const TSettingFile& project) {
    CheckBoxUseErrorMail->setChecked(project.UseErrorMail);
    const TMailServerConfig& c = *project.MailServerConfig;
    EditSmtp->setText(c.SmtpServer());
    EditSmtpPort->setText(QString::number(c.SmtpServerPort()));
    CheckBoxPopBeforeSmtp->setChecked(c.UsePopBeforeSmtp());
    EditPop->setText(c.PopServer());
    EditPopPort->setText(QString::number(c.PopServerPort()));
    EditPopUserID->setText(c.PopUserID());
    EditPopUserPassword->setText(c.PopUserPassword());
    EditPopBeforeSmtpTime->setText(QString::number(c.PopBeforeSmtpTime()));
    EditSmtpUserId->setText(c.SmtpUserID());
    EditSmtpPassowrd->setText(c.SmtpPassword());
    // The type is reduced to on or off: any value above 0 checks the box, and SaveServerConfig
    // writes 1 for a checked box, so a stored 2 would come back as 1.
    CheckBoxSmtpAuth->setChecked(c.SmtpAuthType() > 0);
    ComboBoxSmtpSSLMethod->setCurrentIndex(c.SmtpSSLMethod());
    // Needed even though the boxes are connected: a box that already had the loaded state emits no
    // signal.
    UpdateEnabled();
    EditFrom->setText(project.ErrorMail.From);
    EditTo->setText(project.ErrorMail.To);
    EditSubject->setText(project.ErrorMail.Subject);
    MemoBody->setPlainText(project.ErrorMail.Body.join(QLatin1Char('\n')));
    CheckBoxWithInlineText->setChecked(project.WithInlineText);
    CheckBoxParseBodyHtml->setChecked(project.ParseBodyHtml);
}

// Copies the fields into the given configuration, which is the project's own for SaveToProject and
// a temporary one for the test send. Fields under an unchecked box are copied too, so switching an
// option off does not lose its server or user.
void TFormSettingProject::SaveServerConfig(TMailServerConfig& c) const {
    c.SetSmtpServer(EditSmtp->text());
    // The fallbacks here, 25 and 110, are the standard SMTP and POP3 ports. They matter when the
    // fields were not checked, as when error mail or POP before SMTP is off.
    c.SetSmtpServerPort(NumberOr(EditSmtpPort, 25));
    c.SetUsePopBeforeSmtp(CheckBoxPopBeforeSmtp->isChecked());
    c.SetPopServer(EditPop->text());
    c.SetPopServerPort(NumberOr(EditPopPort, 110));
    c.SetPopUserID(EditPopUserID->text());
    c.SetPopUserPassword(EditPopUserPassword->text());
    c.SetPopBeforeSmtpTime(NumberOr(EditPopBeforeSmtpTime, 300));
    c.SetSmtpUserID(EditSmtpUserId->text());
    c.SetSmtpPassword(EditSmtpPassowrd->text());
    c.SetSmtpAuthType(CheckBoxSmtpAuth->isChecked() ? 1 : 0);
    c.SetSmtpSSLMethod(ComboBoxSmtpSSLMethod->currentIndex());
}

// Makes no checks of its own; ActionOkExecute has made them by the time the dialog is accepted,
// and only if error mail is on.
void TFormSettingProject::SaveToProject(TSettingFile& project) const {
    project.UseErrorMail = CheckBoxUseErrorMail->isChecked();
    SaveServerConfig(*project.MailServerConfig);
    project.ErrorMail.From = EditFrom->text();
    project.ErrorMail.To = EditTo->text();
    project.ErrorMail.Subject = EditSubject->text();
    // Reverses the join in LoadFromProject: the text "a", a line break and "b" becomes a list of
    // two lines.
    project.ErrorMail.Body = MemoBody->toPlainText().split(QLatin1Char('\n'));
    // Splitting an empty text gives a list with one empty line, not an empty list, so an empty
    // body is cleared explicitly.
    if (MemoBody->toPlainText().isEmpty())
        project.ErrorMail.Body.clear();
    project.WithInlineText = CheckBoxWithInlineText->isChecked();
    project.ParseBodyHtml = CheckBoxParseBodyHtml->isChecked();
}

// Stops at the first problem, in the order of the fields on the pages, and returns it without
// showing anything; std::nullopt means that all checks passed. CheckErrorMail does the showing.
TCheckResult TFormSettingProject::CheckErrorMailFields() const {
    // The failure carries the control's object name and not a pointer. The messages are plain char
    // literals read as UTF-8, so the source must be compiled with UTF-8 as its execution character
    // set.
    auto fail = [](const char* message, const QWidget* control) {
        return TCheckFailure{QString::fromUtf8(message), control->objectName()};
    };
    if (EditSmtp->text().isEmpty())
        return fail("SMTPサーバーが入力されていません。", EditSmtp);
    if (EditSmtpPort->text().isEmpty())
        return fail("SMTPサーバーのポート番号が入力されていません。", EditSmtpPort);
    // A blank port has been dealt with above, so this message is left for 0 and for text that is
    // not a number.
    if (!IsPort(EditSmtpPort))
        return fail("SMTPサーバーのポート番号に間違いがあります。", EditSmtpPort);
    // The POP fields count only while the option is on; wrong values left in the greyed panel do
    // not block OK. The POP password may be empty, whereas SMTP authentication below asks for one.
    if (CheckBoxPopBeforeSmtp->isChecked()) {
        if (EditPop->text().isEmpty())
            return fail("POPサーバーが入力されていません。", EditPop);
        if (EditPopPort->text().isEmpty())
            return fail("POPサーバーのポート番号が入力されていません。", EditPopPort);
        if (!IsPort(EditPopPort))
            return fail("POPサーバーのポート番号に間違いがあります。", EditPopPort);
        if (EditPopUserID->text().isEmpty())
            return fail("POPサーバーのユーザーIDが入力されていません。", EditPopUserID);
        int wait = 0;
        // A wait of 0 is accepted, unlike a port of 0, which is why IsPort is not used here.
        if (!ReadInteger(EditPopBeforeSmtpTime->text(), wait) || wait < 0)
            return fail("認証後待ち時間に間違いがあります。", EditPopBeforeSmtpTime);
    }
    if (CheckBoxSmtpAuth->isChecked()) {
        if (EditSmtpUserId->text().isEmpty())
            return fail("SMTP認証のユーザーIDが入力されていません。", EditSmtpUserId);
        if (EditSmtpPassowrd->text().isEmpty())
            return fail("SMTP認証のパスワードが入力されていません。", EditSmtpPassowrd);
    }
    if (EditFrom->text().isEmpty())
        return fail("差出人(From)が入力されていません。", EditFrom);
    if (EditTo->text().isEmpty())
        return fail("宛先(To)が入力されていません。", EditTo);
    return std::nullopt;
}

bool TFormSettingProject::CheckErrorMail() {
    const TCheckResult failure = CheckErrorMailFields();
    if (failure)
        ShowFailure(*failure);
    return !failure;
}

// Stores only the conversion-window and CSV choices; the project's values remain in the controls
// until SaveToProject is called.
void TFormSettingProject::ActionOkExecute() {
    // The checks run only while error mail is on, so an unfinished setup can be kept switched off.
    // After a failure the dialog stays open and nothing has been stored yet.
    if (CheckBoxUseErrorMail->isChecked() && !CheckErrorMail())
        return;
    FParamFormConvert.SetConvertFormSize(CheckBoxFormSize->isChecked());
    FParamFormConvert.SetConvertFormColSize(CheckBoxGridColSize->isChecked());
    FParamFormConvert.SetCsvLinefeedCode(CsvLinefeedCode->checkedId());
    FParamFormConvert.SetCsvFileExistConfirm(CsvFileExistConfirm->checkedId());
    FParamFormConvert.SetCsvFileBackup(CsvFileBackup->checkedId());
    FParamFormConvert.SetCsvFileWriteColumn(CsvWriteColumn->checkedId());
    accept();
}

void TFormSettingProject::ActionErrorMailSendExecute() {
    // The test runs with the values in the dialog, whether the error mail is switched on or not.
    if (!CheckErrorMail())
        return;
    // A temporary configuration keeps the test away from the project, which still holds its old
    // values if the dialog is cancelled afterwards.
    TMailServerConfig config;
    SaveServerConfig(config);
    // The body goes in as one text with its line breaks, not as the list of lines that
    // SaveToProject stores.
    const IMailDataPtr mail =
        TRelvoxConfig::MakeErrorMail(EditFrom->text(), EditTo->text(), EditSubject->text(), MemoBody->toPlainText());
    // A missing program has been reported by the send itself; there is no log to show.
    const bool present = TRelvoxConfig::Exists();
    const TRelvoxConfig::TSendResult result = TRelvoxConfig::SendTestMail(config, *mail);
    if (!present)
        return;
    // The log window is a local object with this dialog as parent. exec() returns only when it is
    // closed, and it is destroyed at the end of the method, before its parent.
    TFormErrorMailLog log(this);
    // A send that never reached the program has no log; its reason stands in for it.
    log.SetLogText(result.SendLog.isEmpty() ? result.ErrorMessage : result.SendLog);
    log.exec();
}
