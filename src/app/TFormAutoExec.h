#pragma once
// The wizard that writes a script starting this program for an unattended run of one project.
#include "TDialogForm.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

class TFormAutoExec : public TDialogForm {
    Q_OBJECT
public:
    explicit TFormAutoExec(QWidget* owner);

    void SetProjectFile(const QString& path);
    // The program the script starts: the running one unless set.
    void SetProgramPath(const QString& path) { FProgramPath = path; }

    void ActionButtonNextExecute();
    void ActionButtonCreateExecute();

private:
    QWidget* CreateProjectPage();
    QWidget* CreateCsvPage();
    QWidget* Buttons(QWidget* page, bool first);

    QString FProgramPath;
    QTabWidget* PageControl1;
    QLineEdit* EditParamFile;
    QCheckBox* CheckBoxWindowMinimize;
    QLineEdit* EditCSVFile;
    QComboBox* ComboBoxFileEncoding;
    QButtonGroup* SaveParam;
    QCheckBox* CheckBoxBackup;
};
