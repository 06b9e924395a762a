/*
 * Builds the association window in its constructor, then reads the job file named by the first
 * argument once the event loop runs. StartupIdle copies the job into the widgets, looks up the
 * current setting beside it and binds the one OK button to registering or removing. From then on
 * the widgets hold the job: the two Execute methods read the extension, command and icon back from
 * them, while allUsers_ and closeAfter_ carry the rest. Bind must have a finished BtnOk and
 * action, so it comes late in the constructor.
 */
#include "TFormAssoctraMain.h"

#include "Exceptions.h"
#include "Help.h"
#include "ProgramIcon.h"
#include "TLinkExtention.h"
#include "TWindowProgram.h"
#include "UserInteraction.h"
#include "WindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Puts the hourglass up for a scope.
class TCursorHourGlass {
public:
    // Begin and End are paired by scope, so when Link or Unlink throws, the wait cursor ends
    // during unwinding, before the catch block shows its warning.
    TCursorHourGlass() { UserInteraction().BeginWaitCursor(); }
    ~TCursorHourGlass() { UserInteraction().EndWaitCursor(); }
    // A copy would call EndWaitCursor a second time for a single BeginWaitCursor.
    TCursorHourGlass(const TCursorHourGlass&) = delete;
    TCursorHourGlass& operator=(const TCursorHourGlass&) = delete;
};

// "short|long" hints: the first part as the tool tip, the second in the status bar.
void SetHint(QWidget* w, QAction* a, const QString& hint) {
    // Everything after the first bar goes to the status bar, further bars included: "a|b|c" gives
    // "a" and "b|c". A hint without a bar leaves the status tip empty.
    const QString shortHint = hint.section(QLatin1Char('|'), 0, 0);
    const QString longHint = hint.section(QLatin1Char('|'), 1);
    if (w) {
        w->setToolTip(shortHint);
        w->setStatusTip(longHint);
    }
    if (a) {
        a->setToolTip(shortHint);
        a->setStatusTip(longHint);
    }
}

// Tries the built-in icon, then the file itself, then the desktop's theme, and gives a null pixmap
// when none of them has a picture. ActionExtLinkExecute relies on that null to refuse a
// registration.
QPixmap IconPixmap(const QString& iconFile, int iconIndex) {
    Gui::InitIconResources();
    if (iconFile.isEmpty() || iconIndex < 0)
        return {};
    // Our programs' icons are built in; they are also what the desktop's theme shows.
    const QString name = Association::IconName(iconFile);
    // Only the base name in lower case counts here: "/opt/x/Foo.png" looks for ":/icons/foo.png".
    // The index plays no part once a built-in icon matches.
    const QString builtIn = QStringLiteral(":/icons/") + name + QStringLiteral(".png");
    if (QFileInfo::exists(builtIn))
        return QPixmap(builtIn).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A file is loaded as one plain picture, so only index 0 can mean it. A file that cannot be
    // decoded gives a null pixmap and falls through to the theme.
    if (iconIndex == 0 && QFileInfo(iconFile).isFile()) {
        const QPixmap p(iconFile);
        if (!p.isNull())
            return p.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const QIcon themed = QIcon::fromTheme(name);
    return themed.isNull() ? QPixmap() : themed.pixmap(32, 32);
}

// For drawing only: empty text or a number too large for int counts as 0. ActionExtLinkExecute
// parses the field itself, because there such text must be refused.
int IndexOf(const QLineEdit* e) {
    bool ok = false;
    const int v = e->text().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// Only builds the widgets and wires them up; the fields stay empty until StartupIdle has read the
// job.
TFormAssoctraMain::TFormAssoctraMain(const QStringList& args, QWidget* parent)
    : QMainWindow(parent), args_(args) {
    setObjectName(QStringLiteral("FormAssoctraMain"));
    setWindowTitle(Gui::ApplicationTitle());
    Gui::SetWindowHelp(this, HelpPage::Assoctra);

    ActionExtLink = new QAction(QStringLiteral("関連づけの登録"), this);
    ActionExtLink->setObjectName(QStringLiteral("ActionExtLink"));
    SetHint(nullptr, ActionExtLink, QStringLiteral("新しい関連づけの設定を登録します。|新しい関連づけの設定を登録します。"));
    connect(ActionExtLink, &QAction::triggered, this, &TFormAssoctraMain::ActionExtLinkExecute);
    ActionExtUnlink = new QAction(QStringLiteral("関連づけの削除"), this);
    ActionExtUnlink->setObjectName(QStringLiteral("ActionExtUnlink"));
    SetHint(nullptr, ActionExtUnlink, QStringLiteral("現在の関連づけの設定を削除します。|現在の関連づけの設定を削除します。"));
    connect(ActionExtUnlink, &QAction::triggered, this, &TFormAssoctraMain::ActionExtUnlinkExecute);

    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);

    auto* panelExt = new QWidget(central);
    panelExt->setObjectName(QStringLiteral("PanelExt"));
    auto* extRow = new QHBoxLayout(panelExt);
    extRow->setContentsMargins(0, 0, 0, 0);
    extRow->addWidget(new QLabel(QStringLiteral("拡張子"), panelExt));
    StaticTextExt = new QLabel(panelExt);
    StaticTextExt->setObjectName(QStringLiteral("StaticTextExt"));
    StaticTextExt->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StaticTextExt->setMinimumWidth(100);
    extRow->addWidget(StaticTextExt);
    extRow->addSpacing(16);
    LabelUser = new QLabel(QStringLiteral("対象："), panelExt);
    LabelUser->setObjectName(QStringLiteral("LabelUser"));
    extRow->addWidget(LabelUser);
    extRow->addStretch();
    root->addWidget(panelExt);

    GroupBoxOld = new QGroupBox(QStringLiteral("現在の設定"), central);
    GroupBoxOld->setObjectName(QStringLiteral("GroupBoxOld"));
    auto* oldBox = new QVBoxLayout(GroupBoxOld);
    PanelOld = new QWidget(GroupBoxOld);
    PanelOld->setObjectName(QStringLiteral("PanelOld"));
    auto* oldRow = new QHBoxLayout(PanelOld);
    oldRow->setContentsMargins(0, 0, 0, 0);
    auto* oldForm = new QFormLayout;
    EditOldCommand = AddEdit(oldForm, QStringLiteral("EditOldCommand"), QStringLiteral("実行プログラム"), true);
    EditOldFileType = AddEdit(oldForm, QStringLiteral("EditOldFileType"), QStringLiteral("ファイルタイプの説明"), true);
    EditOldIconFile = AddEdit(oldForm, QStringLiteral("EditOldIconFile"), QStringLiteral("アイコンファイル"), false);
    EditOldIconIndex = AddEdit(oldForm, QStringLiteral("EditOldIconIndex"), QStringLiteral("アイコン番号"), false);
    oldRow->addLayout(oldForm, 1);
    ImageOldIcon = new QLabel(PanelOld);
    ImageOldIcon->setObjectName(QStringLiteral("ImageOldIcon"));
    ImageOldIcon->setFixedSize(32, 32);
    oldRow->addWidget(ImageOldIcon, 0, Qt::AlignTop);
    oldBox->addWidget(PanelOld);
    PanelNone = new QLabel(QStringLiteral("拡張子に関連づけされているプログラムはありません。"), GroupBoxOld);
    PanelNone->setObjectName(QStringLiteral("PanelNone"));
    PanelNone->setAlignment(Qt::AlignCenter);
    // Shares the group box with PanelOld; StartupIdle shows exactly one of the two.
    PanelNone->hide();
    oldBox->addWidget(PanelNone);
    root->addWidget(GroupBoxOld);

    GroupBoxNew = new QGroupBox(QStringLiteral("新しい設定"), central);
    GroupBoxNew->setObjectName(QStringLiteral("GroupBoxNew"));
    auto* newRow = new QHBoxLayout(GroupBoxNew);
    auto* newForm = new QFormLayout;
    EditNewCommand = AddEdit(newForm, QStringLiteral("EditNewCommand"), QStringLiteral("実行プログラム"), true);
    EditNewFileType = AddEdit(newForm, QStringLiteral("EditNewFileType"), QStringLiteral("ファイルタイプの説明"), true);
    EditNewIconFile = AddEdit(newForm, QStringLiteral("EditNewIconFile"), QStringLiteral("アイコンファイル"), false);
    EditNewIconIndex = AddEdit(newForm, QStringLiteral("EditNewIconIndex"), QStringLiteral("アイコン番号"), false);
    newRow->addLayout(newForm, 1);
    ImageNewIcon = new QLabel(GroupBoxNew);
    ImageNewIcon->setObjectName(QStringLiteral("ImageNewIcon"));
    ImageNewIcon->setFixedSize(32, 32);
    newRow->addWidget(ImageNewIcon, 0, Qt::AlignTop);
    root->addWidget(GroupBoxNew);
    root->addStretch();

    auto* panelButton = new QWidget(central);
    panelButton->setObjectName(QStringLiteral("PanelButton"));
    auto* buttons = new QHBoxLayout(panelButton);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    BtnOk = new QPushButton(panelButton);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // The action is looked up at the moment of the click, so Bind can switch the button to another
    // action without reconnecting anything.
    connect(BtnOk, &QPushButton::clicked, this, [this] {
        if (boundAction_)
            boundAction_->trigger();
    });
    buttons->addWidget(BtnOk);
    BtnClose = new QPushButton(QStringLiteral("閉じる"), panelButton);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    SetHint(BtnClose, nullptr, QStringLiteral("ソフトウェアを終了します。|ソフトウェアを終了します。"));
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(BtnClose);
    root->addWidget(panelButton);

    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    // Gives the button a text and an action before the job is known. It has to follow the creation
    // of both BtnOk and ActionExtLink, as Bind uses them at once.
    Bind(ActionExtLink);

    // 426 by 358 is the least starting size; a larger size hint, as with wide fonts, wins in
    // either direction.
    resize(QSize(426, 358).expandedTo(sizeHint()));
    // The difference of the two centres is the top left corner. With 1920 by 1040 free at the
    // origin and a window of 426 by 358, that is (959, 519) - (212, 178) = (747, 341).
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    // A zero timer fires only from the event loop, so the warnings and the close() in StartupIdle
    // happen in a running program rather than inside the constructor.
    QTimer::singleShot(0, this, &TFormAssoctraMain::StartupIdle);
}

QLineEdit* TFormAssoctraMain::AddEdit(QFormLayout* form, const QString& name, const QString& caption, bool readOnly) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    // The object name decides about the validator, so a renamed field whose name no longer ends in
    // "IconIndex" would take any text. The pattern also accepts empty text and numbers beyond int,
    // hence the toInt checks where the value is read.
    if (name.endsWith(QStringLiteral("IconIndex")))
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    form->addRow(caption, e);
    return e;
}

// The label always gets a fresh white canvas of its own size, so a missing icon wipes the earlier
// picture instead of leaving it. A picture that is not square is drawn from the top left corner.
bool TFormAssoctraMain::ShowIcon(const QString& iconFile, int iconIndex, QLabel* image) {
    QPixmap canvas(image->size());
    canvas.fill(Qt::white);
    const QPixmap icon = IconPixmap(iconFile, iconIndex);
    if (!icon.isNull()) {
        QPainter p(&canvas);
        p.drawPixmap(0, 0, icon);
    }
    image->setPixmap(canvas);
    return !icon.isNull();
}

void TFormAssoctraMain::StartupIdle() {
    // The method is public as well as the target of the timer; the flag keeps a second call from
    // overwriting what the user has typed.
    if (startupDone_)
        return;
    startupDone_ = true;
    if (args_.isEmpty()) {
        UserInteraction().ShowWarning(QStringLiteral("引数が指定されていません。"));
        close();
        return;
    }
    const QString path = args_.first();
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        UserInteraction().ShowWarning(QStringLiteral("引数で指定されたファイルは見つかりませんでした。\n") + path);
        close();
        return;
    }
    TAssoctra::TParamFile param;
    // The catch takes the base Exception, and the window closes, since without a job there is
    // nothing to register or remove.
    try {
        param = TAssoctra::ReadParamFile(path);
    } catch (const Exception& e) {
        // A file the reader refuses, past its limits.
        UserInteraction().ShowWarning(e.Message());
        close();
        return;
    }
    // The param object ends with this method. What is put into the fields now is what
    // ActionExtLinkExecute reads later, including the user's changes to the icon file and index.
    StaticTextExt->setText(param.Ext);
    EditNewCommand->setText(param.Command);
    EditNewFileType->setText(param.FileType);
    EditNewIconFile->setText(param.IconFile);
    EditNewIconIndex->setText(QString::number(param.IconIndex));
    ShowIcon(EditNewIconFile->text(), IndexOf(EditNewIconIndex), ImageNewIcon);
    LabelUser->setText(QStringLiteral("対象：") + param.GetUserText());

    const QString ext = StaticTextExt->text();
    // Each of these calls resolves the extension anew and takes no allUsers, so the panel shows
    // what is in force for the user running the program, even when the job is for all users.
    EditOldCommand->setText(TLinkExtention::GetCommand(ext));
    EditOldFileType->setText(TLinkExtention::GetFileType(ext));
    const TLinkExtention::TIconInfo icon = TLinkExtention::GetIconInfo(ext);
    EditOldIconFile->setText(icon.FileName);
    EditOldIconIndex->setText(QString::number(icon.Index));
    ShowIcon(icon.FileName, icon.Index, ImageOldIcon);
    // An empty command is the sign of no association, whatever type text or icon was found.
    const bool none = EditOldCommand->text().isEmpty();
    PanelNone->setVisible(none);
    PanelOld->setVisible(!none);

    // 2 asks for removal; any other value leaves the window registering. The new settings have no
    // use in a removal, so their box goes.
    if (param.TaskCommand == 2) {
        GroupBoxNew->hide();
        Bind(ActionExtUnlink);
    } else {
        Bind(ActionExtLink);
    }
    closeAfter_ = param.CloseAfter;
    allUsers_ = param.AllUsers;
}

// Checks the fields first, then asks, and only then changes the system. A refused field or a
// failed registration leaves the window open for another try.
void TFormAssoctraMain::ActionExtLinkExecute() {
    const QString ext = StaticTextExt->text();
    if (ext.isEmpty()) {
        UserInteraction().ShowWarning(QStringLiteral("拡張子が設定されていません。"));
        return;
    }
    if (EditNewCommand->text().isEmpty()) {
        UserInteraction().ShowWarning(QStringLiteral("実行プログラムが設定されていません。"));
        return;
    }
    bool ok = false;
    // Stricter than IndexOf: empty or overflowing text is refused, not taken as 0. As IconPixmap
    // gives nothing for an empty file name, a registration from this window always carries an icon
    // file.
    const int index = EditNewIconIndex->text().toInt(&ok);
    if (!ok || index < 0 || IconPixmap(EditNewIconFile->text(), index).isNull()) {
        UserInteraction().ShowWarning(QStringLiteral("アイコンが設定されていません"));
        return;
    }
    // Only Yes goes on; No and Cancel both return with nothing changed.
    if (UserInteraction().Ask(QStringLiteral("「") + ext + QStringLiteral("」の関連づけを登録します。\nよろしいですか？"),
                              IUserInteraction::Buttons::YesNoCancel, IUserInteraction::Answer::Yes) !=
        IUserInteraction::Answer::Yes)
        return;
    try {
        TCursorHourGlass wait;
        TLinkExtention::Link(ext, EditNewCommand->text(), EditNewIconFile->text(), index, EditNewFileType->text(),
                             allUsers_);
        UserInteraction().ShowInformation(QStringLiteral("関連づけを登録しました。"));
        // Reached only after Link has returned normally, so an error never closes the window.
        CloseIfRequested();
    } catch (const ELinkExtentionError& e) {
        UserInteraction().ShowWarning(e.Message());
    }
}

// Needs only the extension and allUsers_; the command and icon fields are not looked at, as Unlink
// finds its files by the extension alone.
void TFormAssoctraMain::ActionExtUnlinkExecute() {
    const QString ext = StaticTextExt->text();
    if (ext.isEmpty()) {
        UserInteraction().ShowWarning(QStringLiteral("拡張子が設定されていません。"));
        return;
    }
    try {
        TCursorHourGlass wait;
        TLinkExtention::Unlink(ext, allUsers_);
        UserInteraction().ShowInformation(QStringLiteral("関連づけを削除しました。"));
        CloseIfRequested();
    } catch (const ELinkExtentionError& e) {
        UserInteraction().ShowWarning(e.Message());
    }
}

void TFormAssoctraMain::keyPressEvent(QKeyEvent* event) {
    // A main window has no default button of its own: Enter presses the focused button, else the
    // default one, as a dialog does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter arrives with KeypadModifier set, so that bit is masked out. Enter with
    // Shift, Ctrl or Alt goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // With the focus in a line edit the cast gives null and BtnOk is pressed; with the focus
        // on BtnClose, Enter closes the window.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* button = focused ? focused : BtnOk;
        if (button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

// Copies the texts as they are now; a later change to the action would not reach the button
// without another Bind.
void TFormAssoctraMain::Bind(QAction* action) {
    boundAction_ = action;
    BtnOk->setText(action->text());
    BtnOk->setToolTip(action->toolTip());
    BtnOk->setStatusTip(action->statusTip());
}

// Called by both Execute methods after success; closeAfter_ comes from the job, and only the value
// 1 closes the window.
void TFormAssoctraMain::CloseIfRequested() {
    if (closeAfter_ == 1)
        close();
}
