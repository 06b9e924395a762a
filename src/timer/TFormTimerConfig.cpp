/*
 * Builds the timer's settings dialog and its version dialog in code. The settings dialog fills its
 * check boxes from the configuration when it is constructed and writes them back only on OK. Two
 * things lie outside that path: the startup entry is read and set through static functions of the
 * configuration class, and the association buttons act at the click, so Cancel does not take them
 * back. The version dialog only displays values it reads once.
 */
#include "TFormTimerConfig.h"

#include "Exceptions.h"
#include "Help.h"
#include "Paths.h"
#include "TVantorTimerConfig.h"
#include "TWindowProgram.h"
#include "Tassoctra.h"
#include "TkVantorInfo.h"
#include "UserInteraction.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Registering and unregistering both use this constant, so they always concern the same extension.
const QString kExt = QStringLiteral(".KPG");

// The parent widget owns the box and deletes it; the pointers kept in the dialog are only for
// reading and setting the state.
QCheckBox* Box(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}
} // namespace

// Keeps a reference to the configuration, which must therefore outlive the dialog.
TFormTimerConfig::TFormTimerConfig(QWidget* parent, TVantorTimerConfig& config)
    : QDialog(parent), FConfig(config) {
    setObjectName(QStringLiteral("FormTimerConfig"));
    setWindowTitle(QStringLiteral("全般設定"));
    Gui::SetWindowHelp(this, HelpPage::TimerSettings);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);

    auto* startup = new QWidget(PageControl1);
    auto* startupLayout = new QVBoxLayout(startup);
    CheckBoxOpenFile =
        Box(startup, "CheckBoxOpenFile", QStringLiteral("前回終了時に開いていたファイルを開く(&F)"));
    CheckBoxStartupMinimized =
        Box(startup, "CheckBoxStartupMinimized", QStringLiteral("最小化で起動する(&M)"));
    CheckBoxStartTimer = Box(startup, "CheckBoxStartTimer", QStringLiteral("起動時にタイマーを開始する(&T)"));
    CheckBoxCreateShortcutStartup =
        Box(startup, "CheckBoxCreateShortcutStartup", QStringLiteral("スタートアップフォルダに登録する(&S)"));
    for (QCheckBox* b :
         {CheckBoxOpenFile, CheckBoxStartupMinimized, CheckBoxStartTimer, CheckBoxCreateShortcutStartup})
        startupLayout->addWidget(b);
    // Takes up the spare height, so the boxes stay together at the top.
    startupLayout->addStretch();
    PageControl1->addTab(startup, QStringLiteral("起動時(&1)"));

    auto* window = new QWidget(PageControl1);
    auto* windowLayout = new QVBoxLayout(window);
    CheckBoxInTaskTray = Box(window, "CheckBoxInTaskTray", QStringLiteral("タスクトレイに入れる(&T)"));
    windowLayout->addWidget(CheckBoxInTaskTray);
    windowLayout->addStretch();
    PageControl1->addTab(window, QStringLiteral("ウィンドウ(&2)"));

    auto* association = new QWidget(PageControl1);
    auto* assocLayout = new QGridLayout(association);
    // Row 0 across both columns; the two groups stand side by side in row 1 beneath it.
    assocLayout->addWidget(
        new QLabel(QStringLiteral("拡張子「.KPG」の関連づけの設定を行います。"), association), 0, 0, 1, 2);
    // Makes one group with its pair of buttons. The flag allUsers decides both the shield icons
    // and the scope that the clicks pass to Associate.
    auto group = [this, association, assocLayout](int column, const QString& title, bool allUsers,
                                                  const char* link, const char* unlink,
                                                  const QString& linkHint, const QString& unlinkHint) {
        auto* box = new QGroupBox(title, association);
        auto* row = new QHBoxLayout(box);
        auto* reg = new QPushButton(QStringLiteral("登録"), box);
        reg->setObjectName(QLatin1String(link));
        auto* unreg = new QPushButton(QStringLiteral("解除"), box);
        unreg->setObjectName(QLatin1String(unlink));
        reg->setToolTip(linkHint);
        unreg->setToolTip(unlinkHint);
        if (allUsers) {
            // Registering for everyone asks for the administrator's password.
            reg->setIcon(style()->standardIcon(QStyle::SP_VistaShield));
            unreg->setIcon(style()->standardIcon(QStyle::SP_VistaShield));
        }
        row->addWidget(reg);
        row->addWidget(unreg);
        assocLayout->addWidget(box, 1, column);
        // The flag is captured by value, because the click comes long after this call has returned
        // and a reference to the parameter would dangle.
        connect(reg, &QPushButton::clicked, this, [this, allUsers] { Associate(true, allUsers); });
        connect(unreg, &QPushButton::clicked, this, [this, allUsers] { Associate(false, allUsers); });
    };
    group(0, QStringLiteral("すべてのユーザーの関連づけ"), true, "BtnExtLinkAllUser", "BtnExtUnlinkAllUser",
          QStringLiteral("すべてのユーザーの拡張子「.KPG」をKeltraに関連づけします。"),
          QStringLiteral("すべてのユーザーの拡張子「.KPG」の関連付けを解除します。"));
    group(1, QStringLiteral("現在のユーザーの関連づけ"), false, "BtnExtLink", "BtnExtUnlink",
          QStringLiteral("現在のユーザーの拡張子「.KPG」をKeltraに関連づけします。"),
          QStringLiteral("現在のユーザーの拡張子「.KPG」の関連付けを解除します。"));
    // The empty row below the groups takes the spare height, so the groups are not stretched.
    assocLayout->setRowStretch(2, 1);
    PageControl1->addTab(association, QStringLiteral("関連づけ(&3)"));

    // The roles let the platform's style choose the order of the buttons. What they do is set by
    // the connections below, each made to the button itself.
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    auto* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    auto* help = buttons->addButton(QStringLiteral("ヘルプ(&H)"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("BtnHelp"));
    layout->addWidget(buttons);
    // OK leads to the saving slot and not straight to accept, so a failed save can keep the dialog
    // open.
    connect(ok, &QPushButton::clicked, this, &TFormTimerConfig::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Opens the help page and leaves the dialog as it is.
    connect(help, &QPushButton::clicked, this, [] { Platform::ShowHelpPage(HelpPage::TimerSettings); });

    PageControl1->setCurrentIndex(0);
    CheckBoxOpenFile->setChecked(FConfig.GetOpenFile());
    CheckBoxStartupMinimized->setChecked(FConfig.GetStartupMinimized());
    CheckBoxStartTimer->setChecked(FConfig.GetStartTimer());
    CheckBoxInTaskTray->setChecked(FConfig.GetInTaskTray());
    // Asks whether the entry exists now instead of reading a stored setting, so the box is right
    // even if the entry was changed elsewhere.
    CheckBoxCreateShortcutStartup->setChecked(TVantorTimerConfig::HasStartupEntry());
    // At least 408 by 222, and larger where fonts or captions need more room.
    resize(sizeHint().expandedTo(QSize(408, 222)));
}

// Copies the boxes into the configuration, saves it, and only then turns to the startup entry. If
// Save throws, the entry is left untouched.
void TFormTimerConfig::BitBtn1Click() {
    try {
        FConfig.SetOpenFile(CheckBoxOpenFile->isChecked());
        FConfig.SetStartupMinimized(CheckBoxStartupMinimized->isChecked());
        FConfig.SetStartTimer(CheckBoxStartTimer->isChecked());
        FConfig.SetInTaskTray(CheckBoxInTaskTray->isChecked());
        FConfig.Save();
        // Acts only on a difference: a ticked box with an entry already there, or an empty box
        // without one, changes nothing.
        if (CheckBoxCreateShortcutStartup->isChecked() != TVantorTimerConfig::HasStartupEntry())
            TVantorTimerConfig::SetStartupEntry(CheckBoxCreateShortcutStartup->isChecked(),
                                                Platform::ProgramPath());
    } catch (const Exception& e) {
        UserInteraction().ShowError(e.Message());
        // Leaves before accept, so the dialog stays open with the user's choices after the
        // message.
        return;
    }
    accept();
}

// Registering names this running program's own path as what the extension belongs to;
// unregistering needs only the extension and the scope.
void TFormTimerConfig::Associate(bool registerFlag, bool allUsers) {
    const QString self = Platform::ProgramPath();
    if (registerFlag)
        TAssoctra::RegisterExtension(this, self, kExt, QStringLiteral("KeltraTimerファイル"), self, 0,
                                     allUsers);
    else
        TAssoctra::UnregisterExtension(this, kExt, allUsers);
}

// The grid has the icon at the left, captions in column 1 and values in column 2, with the link
// and the button beneath.
TFormTimerAbout::TFormTimerAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormTimerAbout"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    Gui::SetWindowHelp(this, HelpPage::TimerAbout);
    auto* layout = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    // Spans the three rows of values, so the icon does not make the first row taller.
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    QString product, version, copyright;
    try {
        const TkAppInfo info;
        product = info.GetValue(9);
        version = info.GetValue(3);
        copyright = info.GetValue(5);
    } catch (const Exception& e) {
        // The message takes the product's place, and values not yet read stay empty: the dialog
        // opens all the same.
        product = e.Message();
    }
    const QString captions[] = {QStringLiteral("製品名"), QStringLiteral("バージョン"),
                                QStringLiteral("著作権")};
    const QString values[] = {product, version, copyright};
    const char* const names[] = {"lblProductName", "lblVersionNo", "lblCopyright"};
    // The three arrays run in parallel and the index is also the grid row. Another entry needs all
    // three arrays, this bound and the row numbers below to change.
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(new QLabel(captions[i], this), i, 1);
        auto* value = new QLabel(values[i], this);
        value->setObjectName(QLatin1String(names[i]));
        layout->addWidget(value, i, 2);
    }
    // The link leads to the help's contents.
    auto* url = new QLabel(QStringLiteral("<a href=\"help\">KeltraTimer ヘルプ</a>"), this);
    url->setObjectName(QStringLiteral("lblURL"));
    // Shows where the contents page lies before the user follows the link.
    url->setToolTip(Platform::HelpDir() + QLatin1Char('/') + HelpPage::Contents);
    url->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // A label does not open links itself unless told to; it emits this signal, and the handler
    // ignores the link's target and opens the contents page.
    connect(url, &QLabel::linkActivated, this, [] { Platform::ShowHelpPage(HelpPage::Contents); });
    layout->addWidget(url, 3, 1, 1, 2);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 4, 2, Qt::AlignRight);
}
