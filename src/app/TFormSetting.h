#pragma once
// The program's common settings: start-up, the project extension's association, the code converter
// and the task tray.
#include "SettingClear.h"
#include "TDialogForm.h"

class QAction;
class QCheckBox;
class QLabel;
class QTabWidget;
class TAppIni;

class TFormSetting : public TDialogForm {
    Q_OBJECT
public:
    // nkfProgram is the converter the dialog probes for; empty: the system's.
    TFormSetting(QWidget* owner, const QString& fileType, const QString& ext, TAppIni* appIni,
                 const QString& nkfProgram = QString());

    // The association program by default; tests record the calls instead.
    void SetFileAssociator(TFileAssociator associate) { FAssociate = std::move(associate); }

    void ActionOkExecute();
    void ActionExtLinkAllUserExecute();
    void ActionExtUnlinkAllUserExecute();
    void ActionExtLinkExecute();
    void ActionExtUnlinkExecute();

private:
    QWidget* CreateStartPage();
    QWidget* CreateAssociationPage();
    QWidget* CreateConvertPage();
    QWidget* CreateOtherPage();
    QAction* MakeAction(const char* name, const QString& caption, const QString& hint);

    TAppIni* FAppIni;
    QString FExt;
    QString FFileType;
    TFileAssociator FAssociate;

    QTabWidget* PageControl1;
    QCheckBox* CheckBoxRestoreParamFile;
    QCheckBox* CheckBoxRestoreWindowSize;
    QLabel* LabelExt;
    QAction* ActionExtLinkAllUser;
    QAction* ActionExtUnlinkAllUser;
    QAction* ActionExtLink;
    QAction* ActionExtUnlink;
    QCheckBox* CheckBoxNkf32DLL;
    QLabel* StaticTextNkf;
    QCheckBox* CheckBoxInTaskTray;
};
