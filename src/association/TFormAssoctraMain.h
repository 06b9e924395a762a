#pragma once
// The association program's only window: what the system does with the extension now, what the job
// asks for, and the one button that registers or removes it.
#include "Tassoctra.h"

#include <QMainWindow>

class QAction;
class QGroupBox;
class QKeyEvent;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TFormAssoctraMain : public QMainWindow {
    Q_OBJECT
public:
    // args: the command line without the program name. The job is read at the first idle moment.
    explicit TFormAssoctraMain(const QStringList& args, QWidget* parent = nullptr);

    // Draws the icon of the file at the index into the label; false when there is none.
    static bool ShowIcon(const QString& iconFile, int iconIndex, QLabel* image);

    void StartupIdle();
    void ActionExtLinkExecute();
    void ActionExtUnlinkExecute();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CloseIfRequested();
    void Bind(QAction* action);
    QLineEdit* AddEdit(QFormLayout* form, const QString& name, const QString& caption, bool readOnly);

    QStringList args_;
    bool startupDone_ = false;
    int closeAfter_ = 0;
    bool allUsers_ = false;

    QLabel* StaticTextExt = nullptr;
    QLabel* LabelUser = nullptr;
    QGroupBox* GroupBoxOld = nullptr;
    QWidget* PanelOld = nullptr;
    QLabel* PanelNone = nullptr;
    QLineEdit* EditOldCommand = nullptr;
    QLineEdit* EditOldFileType = nullptr;
    QLineEdit* EditOldIconFile = nullptr;
    QLineEdit* EditOldIconIndex = nullptr;
    QLabel* ImageOldIcon = nullptr;
    QGroupBox* GroupBoxNew = nullptr;
    QLineEdit* EditNewCommand = nullptr;
    QLineEdit* EditNewFileType = nullptr;
    QLineEdit* EditNewIconFile = nullptr;
    QLineEdit* EditNewIconIndex = nullptr;
    QLabel* ImageNewIcon = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnClose = nullptr;
    QAction* ActionExtLink = nullptr;
    QAction* ActionExtUnlink = nullptr;
    QAction* boundAction_ = nullptr;
};
