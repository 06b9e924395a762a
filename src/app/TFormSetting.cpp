/*
 * Shows the general settings on four tabs and writes them back on OK. The constructor creates the
 * actions, then the pages that use them, and last fills the check boxes from the TAppIni object it
 * was given. Changes to those boxes stay in the widgets until ActionOkExecute copies them and
 * saves. The file association buttons work differently: they act at once through FAssociate, so
 * cancelling the dialog doesn't take them back.
 */
#include "TFormSetting.h"

#include "Exceptions.h"
#include "Help.h"
#include "Nkf.h"
#include "Tappini.h"
#include "UserInteraction.h"

#include <QAction>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Returns the widget with its own type, so creating, naming and assigning fit in one expression.
template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QCheckBox(caption, parent), name);
}

// A button that runs its action; a note, when given, is shown under the caption.
QPushButton* ActionButton(QWidget* parent, const char* name, QAction* action, const QString& note = QString()) {
    // A QCommandLinkButton is a QPushButton that can show a second line of text, so callers handle
    // both kinds alike.
    QPushButton* b = note.isEmpty() ? new QPushButton(action->text(), parent)
                                    : new QCommandLinkButton(action->text(), note, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Wide enough for the note on one line.
    if (!note.isEmpty())
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(note) + 72);
    // Text and tips are copied once, so the action must be complete before the button is made.
    // Later changes to it don't reach the button.
    b->setToolTip(action->toolTip());
    b->setStatusTip(action->statusTip());
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    return b;
}

} // namespace

TFormSetting::TFormSetting(QWidget* owner, const QString& fileType, const QString& ext, TAppIni* appIni,
                           const QString& nkfProgram)
    : TDialogForm(owner), FAppIni(appIni), FExt(ext), FFileType(fileType), FAssociate(DefaultFileAssociator()) {
    setObjectName(QStringLiteral("FormSetting"));
    setWindowTitle(QStringLiteral("全般設定"));
    const QString e = FExt;
    // The actions for all users and for the current user have the same captions; the hint tells
    // them apart. They must exist before CreateAssociationPage runs, as it reads their texts and
    // tips.
    ActionExtLinkAllUser = MakeAction("ActionExtLinkAllUser", QStringLiteral("登録"),
                                      QStringLiteral("すべてのユーザーに拡張子「%1」の関連づけを登録します。").arg(e));
    ActionExtUnlinkAllUser = MakeAction("ActionExtUnlinkAllUser", QStringLiteral("解除"),
                                        QStringLiteral("すべてのユーザーの拡張子「%1」の関連づけを削除します。").arg(e));
    ActionExtLink = MakeAction("ActionExtLink", QStringLiteral("登録"),
                               QStringLiteral("現在のユーザーに拡張子「%1」の関連づけを登録します。").arg(e));
    ActionExtUnlink = MakeAction("ActionExtUnlink", QStringLiteral("解除"),
                                 QStringLiteral("現在のユーザーの拡張子「%1」の関連づけを削除します。").arg(e));
    connect(ActionExtLinkAllUser, &QAction::triggered, this, &TFormSetting::ActionExtLinkAllUserExecute);
    connect(ActionExtUnlinkAllUser, &QAction::triggered, this, &TFormSetting::ActionExtUnlinkAllUserExecute);
    connect(ActionExtLink, &QAction::triggered, this, &TFormSetting::ActionExtLinkExecute);
    connect(ActionExtUnlink, &QAction::triggered, this, &TFormSetting::ActionExtUnlinkExecute);

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    PageControl1->addTab(CreateStartPage(), QStringLiteral("起動時(&1)"));
    PageControl1->addTab(CreateAssociationPage(), QStringLiteral("関連付け(&2)"));
    PageControl1->addTab(CreateConvertPage(), QStringLiteral("変換機能(&3)"));
    PageControl1->addTab(CreateOtherPage(), QStringLiteral("その他(&0)"));
    QDialogButtonBox* buttons = MakeButtons(HelpPage::Settings);
    // OK runs the saving method, which accepts the dialog itself, and only after the settings were
    // written.
    connect(OkButton(), &QPushButton::clicked, this, &TFormSetting::ActionOkExecute);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addWidget(buttons);
    layout->addWidget(StatusBar());
    PageControl1->setCurrentIndex(0);

    // The box stays unchecked unless the check below finds the converter usable, whatever the
    // stored setting says.
    CheckBoxNkf32DLL->setChecked(false);
    CheckBoxRestoreWindowSize->setChecked(FAppIni->RestoreWindowSize);
    CheckBoxRestoreParamFile->setChecked(FAppIni->RestoreParamFile);
    CheckBoxInTaskTray->setChecked(FAppIni->InTaskTray);
    // The probe converter lives only for this check.
    if (Nkf::CreateNkf(nkfProgram)->Init() != 0) {
        // An Init result other than 0 counts as unusable. The box is then off and locked, so
        // pressing OK stores the setting as false.
        StaticTextNkf->setText(QStringLiteral("NKF32.DLLは使用できません。"));
        CheckBoxNkf32DLL->setEnabled(false);
    } else {
        StaticTextNkf->setText(QStringLiteral("NKF32.DLLが見つかりました。\n文字コードの変換にNKF32.DLLを使用できます。"));
        CheckBoxNkf32DLL->setEnabled(true);
        CheckBoxNkf32DLL->setChecked(FAppIni->GetUseNkf32DLL());
    }
    // This has to come after the label got its text. One message has two lines and the other has
    // one, and the fixed size must fit the one shown.
    setFixedSize(sizeHint());
}

// The actions belong to the dialog but aren't added to it as in a window with menus; they are
// reached through the buttons on the association page.
QAction* TFormSetting::MakeAction(const char* name, const QString& caption, const QString& hint) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    SetHint(a, hint);
    return a;
}

// The page only creates its check boxes. Their values are set by the constructor once all pages
// exist, which also holds for the other pages.
QWidget* TFormSetting::CreateStartPage() {
    auto* page = Named(new QWidget(this), "TabSheet1");
    CheckBoxRestoreParamFile = MakeCheckBox(page, "CheckBoxRestoreParamFile",
                                            QStringLiteral("起動時に前回終了時に開いていたパラメータを開く(&O)"));
    CheckBoxRestoreWindowSize = MakeCheckBox(page, "CheckBoxRestoreWindowSize",
                                             QStringLiteral("起動時に前回終了時のウィンドウのサイズを復元する(&W)"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(CheckBoxRestoreParamFile);
    layout->addWidget(CheckBoxRestoreWindowSize);
    layout->addStretch(1);
    return page;
}

QWidget* TFormSetting::CreateAssociationPage() {
    auto* page = Named(new QWidget(this), "TabSheet2");
    LabelExt = Named(new QLabel(QStringLiteral("拡張子「%1」の関連づけの設定を行います。").arg(FExt), page), "LabelExt");
    auto* all = Named(new QGroupBox(QStringLiteral("すべてのユーザーの関連づけ"), page), "GroupBoxAllUser");
    // The two buttons for all users are given a note and so become command links. Those for the
    // current user have none and stay ordinary push buttons.
    QPushButton* linkAll =
        ActionButton(all, "BtnExtLinkAllUser", ActionExtLinkAllUser, QStringLiteral("すべてのユーザーの関連づけを設定"));
    QPushButton* unlinkAll = ActionButton(all, "BtnExtUnlinkAllUser", ActionExtUnlinkAllUser,
                                          QStringLiteral("すべてのユーザーの関連づけを解除"));
    // Both need the administrator's rights.
    const QIcon shield = style()->standardIcon(QStyle::SP_VistaShield);
    // This replaces the arrow that a command link shows by default. The icon is only a mark and
    // doesn't raise any rights.
    linkAll->setIcon(shield);
    unlinkAll->setIcon(shield);
    auto* allLayout = new QHBoxLayout(all);
    allLayout->addWidget(linkAll);
    allLayout->addWidget(unlinkAll);
    auto* user = Named(new QGroupBox(QStringLiteral("現在のユーザーの関連づけ"), page), "GroupBoxUser");
    auto* userLayout = new QHBoxLayout(user);
    userLayout->addWidget(ActionButton(user, "BtnExtLink", ActionExtLink));
    userLayout->addWidget(ActionButton(user, "BtnExtUnlink", ActionExtUnlink));
    userLayout->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(LabelExt);
    layout->addWidget(all);
    layout->addWidget(user);
    layout->addStretch(1);
    return page;
}

QWidget* TFormSetting::CreateConvertPage() {
    auto* page = Named(new QWidget(this), "TabSheet3");
    CheckBoxNkf32DLL = MakeCheckBox(page, "CheckBoxNkf32DLL", QStringLiteral("NKF32.DLLを使用する(&N)"));
    // The label stays empty here; the constructor writes the outcome of the converter check into
    // it.
    StaticTextNkf = Named(new QLabel(page), "StaticTextNkf");
    StaticTextNkf->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticTextNkf->setMargin(4);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(CheckBoxNkf32DLL);
    layout->addWidget(StaticTextNkf);
    layout->addStretch(1);
    return page;
}

QWidget* TFormSetting::CreateOtherPage() {
    auto* page = Named(new QWidget(this), "TabSheet4");
    CheckBoxInTaskTray =
        MakeCheckBox(page, "CheckBoxInTaskTray", QStringLiteral("最小化したときはタスクトレイに入れる(&T)"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(CheckBoxInTaskTray);
    layout->addStretch(1);
    return page;
}

// Values are copied into FAppIni first because Save takes no arguments and works on the object.
// Only an Exception is caught and reported here, and accept is reached only if Save returned
// normally.
void TFormSetting::ActionOkExecute() {
    FAppIni->RestoreWindowSize = CheckBoxRestoreWindowSize->isChecked();
    FAppIni->RestoreParamFile = CheckBoxRestoreParamFile->isChecked();
    FAppIni->InTaskTray = CheckBoxInTaskTray->isChecked();
    FAppIni->SetUseNkf32DLL(CheckBoxNkf32DLL->isChecked());
    try {
        FAppIni->Save();
    } catch (const Exception& e) {
        // The dialog stays open, so the user can try again or cancel.
        UserInteraction().ShowError(e.Message());
        return;
    }
    accept();
}

// The first argument chooses between registering (true) and removing (false), the last between all
// users (true) and the current user (false). The four methods cover the four combinations, and the
// dialog is passed along as the window.
void TFormSetting::ActionExtLinkAllUserExecute() {
    FAssociate(true, this, FExt, FFileType, true);
}

// Removing takes the same extension and file type as registering, so both work on the same
// association.
void TFormSetting::ActionExtUnlinkAllUserExecute() {
    FAssociate(false, this, FExt, FFileType, true);
}

// The false at the end limits the change to the current user, which is why this button carries no
// shield.
void TFormSetting::ActionExtLinkExecute() {
    FAssociate(true, this, FExt, FFileType, false);
}

void TFormSetting::ActionExtUnlinkExecute() {
    FAssociate(false, this, FExt, FFileType, false);
}
