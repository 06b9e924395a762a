#pragma once
// The project settings that have no place on the main window: how mails are read, how the conversion
// window keeps its size, the CSV preferences of its save, and the project's error mail with a test send.
#include "TDialogForm.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TMailServerConfig;
class TParamFormConvert;
class TSettingFile;

class TFormSettingProject : public TDialogForm {
    Q_OBJECT
public:
    // Loads only the conversion-window settings and the CSV preferences.
    explicit TFormSettingProject(QWidget* owner);

    void LoadFromProject(const TSettingFile& project);
    void SaveToProject(TSettingFile& project) const;
    void SaveServerConfig(TMailServerConfig& config) const;
    // True when every error-mail check passes; the first failure is shown.
    bool CheckErrorMail();
    // Shows the page with this caption.
    void ShowPage(const QString& caption);
    void ActionOkExecute();
    void ActionErrorMailSendExecute();

private:
    QWidget* CreateMailPage();
    QWidget* CreateConvertPage();
    QWidget* CreateCsvPage();
    QWidget* CreateErrorMailPage();
    QWidget* CreateSmtpPage();
    QWidget* CreateMailDataPage();
    QWidget* CreateSendPage();
    TCheckResult CheckErrorMailFields() const;
    void UpdateEnabled();

    TParamFormConvert& FParamFormConvert;
    QTabWidget* PageControl1;
    QCheckBox* CheckBoxWithInlineText;
    QCheckBox* CheckBoxParseBodyHtml;
    QCheckBox* CheckBoxFormSize;
    QCheckBox* CheckBoxGridColSize;
    QButtonGroup* CsvLinefeedCode;
    QButtonGroup* CsvFileExistConfirm;
    QGroupBox* RadioGroupCsvFileBackup;
    QButtonGroup* CsvFileBackup;
    QButtonGroup* CsvWriteColumn;
    QCheckBox* CheckBoxUseErrorMail;
    QTabWidget* PageControlErrorMail;
    QLineEdit* EditSmtp;
    QLineEdit* EditSmtpPort;
    QCheckBox* CheckBoxPopBeforeSmtp;
    QWidget* PanelPopBeforeSmtp;
    QLineEdit* EditPop;
    QLineEdit* EditPopPort;
    QLineEdit* EditPopUserID;
    QLineEdit* EditPopUserPassword;
    QCheckBox* CheckBoxPopUserPasswordShow;
    QLineEdit* EditPopBeforeSmtpTime;
    QCheckBox* CheckBoxSmtpAuth;
    QWidget* PanelSmtpAuth;
    QLineEdit* EditSmtpUserId;
    QLineEdit* EditSmtpPassowrd;
    QCheckBox* CheckBoxSmtpPassowrdShow;
    QComboBox* ComboBoxSmtpSSLMethod;
    QLineEdit* EditFrom;
    QLineEdit* EditTo;
    QLineEdit* EditSubject;
    QPlainTextEdit* MemoBody;
};
