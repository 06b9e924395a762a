#pragma once
// Removes everything the program keeps for the user, after the user confirms.
#include "SettingClear.h"
#include "TDialogForm.h"

class QPlainTextEdit;

class TFormSettingClear : public TDialogForm {
    Q_OBJECT
public:
    // settingsFile is the application settings file to delete.
    TFormSettingClear(QWidget* owner, const QString& ext, const QString& settingsFile);

    // The association program by default; tests record the calls instead.
    void SetFileAssociator(TFileAssociator associate) { FAssociate = std::move(associate); }

    void ActionOkExecute();

private:
    QString FExt;
    QString FSettingsFile;
    TFileAssociator FAssociate;
    QPlainTextEdit* Memo1;
};
