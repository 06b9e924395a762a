// The project settings dialog driven through its widgets.
#include "DialogTestSupport.h"
#include "MailServerConfig.h"
#include "Paths.h"
#include "TFormSettingProject.h"
#include "TRelvoxConfig.h"
#include "TSettingFile.h"
#include "Tparamformconvert.h"
#include "WidgetChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Each test gets its own dialog, changes its widgets by object name and presses the real buttons,
// then checks the warning shown, the dialog's result or what was stored. Error mail fields travel
// through LoadFromProject and SaveToProject on a project the test owns, while the CSV preferences
// go to the shared TParamFormConvert instance, which outlives the dialog. Some tests call SetUp
// again midway to go on with a new dialog.
class SettingProjectTest : public TDialogTest {
public:
    void SetUp() override {
        TDialogTest::SetUp();
        // The instance is shared by the whole process, so values stored by an earlier test would
        // otherwise carry over into this one.
        TParamFormConvert::GetInstance().ResetDefaults();
        // On a repeated call this destroys the previous dialog, so widget pointers taken from it
        // must not be used afterwards.
        dialog_ = std::make_unique<TFormSettingProject>(nullptr);
    }
    template <class T> T* W(const char* name) { return Child<T>(*dialog_, name); }
    void Set(const char* name, const QString& text) { W<QLineEdit>(name)->setText(text); }
    void Check(const char* name, bool on = true) { W<QCheckBox>(name)->setChecked(on); }
    // An error mail whose every check passes, with POP before SMTP and authentication on.
    void FillValid() {
        Check("CheckBoxUseErrorMail");
        Set("EditSmtp", QStringLiteral("smtp.example.jp"));
        Set("EditSmtpPort", QStringLiteral("587"));
        Check("CheckBoxPopBeforeSmtp");
        Set("EditPop", QStringLiteral("pop.example.jp"));
        Set("EditPopPort", QStringLiteral("110"));
        Set("EditPopUserID", QStringLiteral("taro"));
        // Zero is a valid waiting time, whereas a port of 0 is refused.
        Set("EditPopBeforeSmtpTime", QStringLiteral("0"));
        Check("CheckBoxSmtpAuth");
        Set("EditSmtpUserId", QStringLiteral("taro"));
        Set("EditSmtpPassowrd", QStringLiteral("秘密"));
        Set("EditFrom", QStringLiteral("keltra@example.jp"));
        Set("EditTo", QStringLiteral("管理者 <admin@example.jp>"));
    }
    // A refused OK leaves the result at its initial Rejected, so this returns false. An accepted
    // result stays on the dialog, so a refusal can only be seen on one that has not been accepted
    // before.
    bool Ok() {
        W<QPushButton>("BtnOK")->click();
        return dialog_->result() == QDialog::Accepted;
    }

protected:
    std::unique_ptr<TFormSettingProject> dialog_;
};

TEST_F(SettingProjectTest, EachErrorMailCheckNamesItsFieldOnItsPage) {
    struct Case {
        const char* control;
        QString text;
        QString message;
    };
    // Each row spoils one field of an otherwise valid form. An empty message means that OK must
    // accept the row.
    const Case cases[] = {
        {"EditSmtp", QString(), QStringLiteral("SMTPサーバーが入力されていません。")},
        {"EditSmtpPort", QString(), QStringLiteral("SMTPサーバーのポート番号が入力されていません。")},
        {"EditSmtpPort", QStringLiteral("0"), QStringLiteral("SMTPサーバーのポート番号に間違いがあります。")},
        {"EditPop", QString(), QStringLiteral("POPサーバーが入力されていません。")},
        {"EditPopPort", QString(), QStringLiteral("POPサーバーのポート番号が入力されていません。")},
        {"EditPopPort", QStringLiteral("0"), QStringLiteral("POPサーバーのポート番号に間違いがあります。")},
        {"EditPopUserID", QString(), QStringLiteral("POPサーバーのユーザーIDが入力されていません。")},
        {"EditPopBeforeSmtpTime", QString(), QStringLiteral("認証後待ち時間に間違いがあります。")},
        {"EditSmtpUserId", QString(), QStringLiteral("SMTP認証のユーザーIDが入力されていません。")},
        {"EditSmtpPassowrd", QString(), QStringLiteral("SMTP認証のパスワードが入力されていません。")},
        {"EditFrom", QString(), QStringLiteral("差出人(From)が入力されていません。")},
        {"EditTo", QString(), QStringLiteral("宛先(To)が入力されていません。")},
        // A text of blanks is not empty.
        {"EditTo", QStringLiteral(" "), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + c.text.toStdString());
        // A new dialog for each row, so that neither the spoiled text nor the result of the row
        // before remains.
        SetUp();
        FillValid();
        // Starting from the first page makes the page check below show that the refusal itself
        // brought the field's page forward.
        W<QTabWidget>("PageControl1")->setCurrentIndex(0);
        Set(c.control, c.text);
        const bool accepted = Ok();
        EXPECT_EQ(TakeWarning(), c.message);
        EXPECT_EQ(accepted, c.message.isEmpty());
        if (c.message.isEmpty())
            continue;
        EXPECT_TRUE(IsOnShownPage(W<QWidget>(c.control)));
        // The dialog's own focusWidget is asked because the dialog is not shown here, and the
        // application has no focus widget in a window that is not active.
        EXPECT_EQ(dialog_->focusWidget(), W<QWidget>(c.control));
    }
}

TEST_F(SettingProjectTest, ErrorMailOffSavesWhateverTheFieldsHoldWithTheirDefaults) {
    TSettingFile project;
    dialog_->LoadFromProject(project);
    Set("EditSmtp", QStringLiteral("smtp.example.jp"));
    // With error mail on, a blank port or waiting time is refused; with it off, OK accepts them
    // and the save stores 25 and 300 instead.
    Set("EditSmtpPort", QString());
    Set("EditPopBeforeSmtpTime", QString());
    Set("EditSmtpPassowrd", QStringLiteral("秘密"));
    W<QPlainTextEdit>("MemoBody")->setPlainText(QStringLiteral("変換に失敗しました。\n確認してください。"));
    Check("CheckBoxParseBodyHtml");
    ASSERT_TRUE(Ok());
    EXPECT_EQ(TakeWarning(), QString());
    dialog_->SaveToProject(project);
    EXPECT_FALSE(project.UseErrorMail);
    EXPECT_EQ(project.MailServerConfig->SmtpServer(), QStringLiteral("smtp.example.jp"));
    EXPECT_EQ(project.MailServerConfig->SmtpServerPort(), 25);
    EXPECT_EQ(project.MailServerConfig->PopBeforeSmtpTime(), 300);
    EXPECT_EQ(project.MailServerConfig->SmtpPassword(), QStringLiteral("秘密"));
    EXPECT_EQ(project.ErrorMail.Body,
              (QStringList{QStringLiteral("変換に失敗しました。"), QStringLiteral("確認してください。")}));
    EXPECT_TRUE(project.ParseBodyHtml);
    EXPECT_FALSE(project.WithInlineText);

    // Shown again as it was stored; passwords hidden until asked for.
    SetUp();
    dialog_->LoadFromProject(project);
    EXPECT_EQ(W<QLineEdit>("EditSmtpPassowrd")->echoMode(), QLineEdit::Password);
    Check("CheckBoxSmtpPassowrdShow");
    EXPECT_EQ(W<QLineEdit>("EditSmtpPassowrd")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(W<QLineEdit>("EditSmtpPort")->text(), QStringLiteral("25"));
    EXPECT_FALSE(W<QWidget>("EditSmtpUserId")->isEnabled());
    // isHidden tells that the pages were hidden explicitly; isVisible would be false for any child
    // of a dialog not yet shown.
    EXPECT_TRUE(W<QTabWidget>("PageControlErrorMail")->isHidden());
}

TEST_F(SettingProjectTest, TheErrorMailPagesGiveEachLetterOnceAndTheEncryptionSaysWhatItDoes) {
    FillValid();
    dialog_->show();
    dialog_->activateWindow();
    // Focus and shortcut keys work only in the active window, so the keyboard check has to wait
    // for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    EXPECT_EQ(KeyboardFaults(dialog_.get()).join(QLatin1Char('\n')).toStdString(), "");

    // Every stored value connects with TLS 1.2 or later, and each comes back as it was stored.
    auto* method = W<QComboBox>("ComboBoxSmtpSSLMethod");
    EXPECT_EQ(method->currentIndex(), 3);
    ASSERT_EQ(method->count(), 4);
    for (int value = 0; value < 4; ++value) {
        EXPECT_TRUE(method->itemText(value).startsWith(QStringLiteral("TLS 1.2以上"))) << value;
        TSettingFile project;
        project.MailServerConfig->SetSmtpSSLMethod(value);
        dialog_->LoadFromProject(project);
        // The project is given a different value first, 3 becoming 0 for example, so a save that
        // wrote nothing would fail the check.
        project.MailServerConfig->SetSmtpSSLMethod((value + 1) % 4);
        dialog_->SaveToProject(project);
        EXPECT_EQ(project.MailServerConfig->SmtpSSLMethod(), value);
    }
}

TEST_F(SettingProjectTest, CsvPreferencesTakeEffectOnOkOnly) {
    auto* neverOverwrite = W<QRadioButton>("RadioGroupCsvFileExistConfirm3");
    // The number ending the button's name is the value stored: button 3 disables the backup group,
    // and button 2, chosen next, enables it again and is saved as 2.
    neverOverwrite->setChecked(true);
    EXPECT_FALSE(W<QGroupBox>("RadioGroupCsvFileBackup")->isEnabled());
    W<QRadioButton>("RadioGroupCsvFileExistConfirm2")->setChecked(true);
    EXPECT_TRUE(W<QGroupBox>("RadioGroupCsvFileBackup")->isEnabled());
    W<QRadioButton>("RadioGroupCsvLinefeedCode1")->setChecked(true);
    W<QRadioButton>("RadioGroupCsvWriteColumn1")->setChecked(true);
    Check("CheckBoxFormSize");
    W<QPushButton>("BtnCancel")->click();
    // Still the default 0, although button 2 is selected in the cancelled dialog.
    EXPECT_EQ(TParamFormConvert::GetInstance().GetCsvFileExistConfirm(), 0);
    // The cancelled dialog object still exists with its choices, so pressing OK on it now stores
    // them.
    ASSERT_TRUE(Ok());
    const TParamFormConvert& p = TParamFormConvert::GetInstance();
    EXPECT_EQ(p.GetCsvFileExistConfirm(), 2);
    EXPECT_EQ(p.GetCsvLinefeedCode(), 1);
    EXPECT_FALSE(p.IsCsvFileWriteColumn());
    EXPECT_TRUE(p.GetConvertFormSize());
    // Leaves the shared preferences at their defaults for tests whose fixture does not reset them
    // first.
    TParamFormConvert::GetInstance().ResetDefaults();
}

TEST_F(SettingProjectTest, TestSendChecksFirstAndSaysWhenTheSenderIsMissing) {
    W<QPushButton>("BtnErrorMailSend")->click();
    EXPECT_EQ(TakeWarning(), QStringLiteral("SMTPサーバーが入力されていません。"));
    // The test programs stand beside the real one: a program folder without it.
    QTemporaryDir programs;
    Platform::SetProgramDirForTesting(programs.path());
    // The destructor also runs when the assertion below returns early. Declared after the
    // temporary folder, it is destroyed first, so the program folder is switched back before that
    // folder is deleted.
    const struct Restore {
        ~Restore() { Platform::SetProgramDirForTesting(QString()); }
    } restore;
    ASSERT_FALSE(TRelvoxConfig::Exists());
    FillValid();
    // Switching error mail off does not stop a test send: it still gets as far as looking for the
    // sending program.
    Check("CheckBoxUseErrorMail", false);
    W<QPushButton>("BtnErrorMailSend")->click();
    EXPECT_EQ(TakeWarning(), QStringLiteral("relvoxが見つかりません。"));
}

} // namespace
