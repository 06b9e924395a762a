/*
 * Lets the user pick an Outlook mail folder from a tree and, on request, look at the first mails
 * in it. The tree nodes carry only folder names; the path built from them goes into a label, and
 * that text is both the dialog's result and the key for finding the folder in Outlook again. A
 * change of selection updates the label, the OK button and, while it is visible, the preview
 * window. The preview is a child of the dialog that hides instead of closing and reports back, so
 * that the toggle button matches it.
 */
#include "TFormOutlookSelectDir.h"

#include "Help.h"
#include "Outlook.h"
#include "TWindowProgram.h"
#include "UserInteraction.h"
#include "UtilityVclUtils.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The hint of BtnViewMail quotes this limit as text, so both must change together.
constexpr int kMaxPreviewMails = 20;
constexpr int kPreviewBodyLines = 5;
} // namespace

// ---- preview

TFormOutlookSelectDirMail::TFormOutlookSelectDirMail(TFormOutlookSelectDir* owner)
    : QWidget(owner, Qt::Window), FOwner(owner) {
    setObjectName(QStringLiteral("FormOutlookSelectDirMail"));
    Gui::SetWindowHelp(this, HelpPage::OutlookFolder + QStringLiteral("#preview"));
    ListViewMail = new QTreeWidget(this);
    ListViewMail->setObjectName(QStringLiteral("ListViewMail"));
    ListViewMail->setHeaderLabels({QStringLiteral("差出人"), QStringLiteral("件名"), QStringLiteral("受信日時")});
    ListViewMail->setRootIsDecorated(false);
    ListViewMail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewMail->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The subject takes the room the sender and the time leave.
    ListViewMail->header()->setStretchLastSection(false);
    ListViewMail->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ListViewMail->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    ListViewMail->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(ListViewMail);
    splitter->addWidget(Memo1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    resize(460, 360);
    // Two signals are needed: the keyboard changes the current row without a click, and a click on
    // the row that is already current does not change it. A click on another row runs the handler
    // twice, which just writes the same text again.
    connect(ListViewMail, &QTreeWidget::itemClicked, this, [this] { ListViewMailClick(); });
    connect(ListViewMail, &QTreeWidget::currentItemChanged, this, [this] { ListViewMailClick(); });
}

// Rows and FBodies are emptied together, because each row holds an index into FBodies.
void TFormOutlookSelectDirMail::ClearMails() {
    Memo1->clear();
    ListViewMail->clear();
    FBodies.clear();
}

// Replaces the list with at most kMaxPreviewMails mails, read one at a time. A mail that throws
// ends the loop; the rows before it stay, and the message is held back until the list repaints
// again.
void TFormOutlookSelectDirMail::ShowMails(Outlook::TMessages& items) {
    const auto wait = Utility::VclUtils::CreateCursorHourGlass();
    ClearMails();
    ListViewMail->setUpdatesEnabled(false);
    QString failure;
    try {
        const int n = std::min(items.GetCount(), kMaxPreviewMails);
        const QLocale japanese(QLocale::Japanese, QLocale::Japan);
        for (int i = 0; i < n; ++i) {
            QStringList row;
            QString body;
            // The row is added only after all its fields were read, so a mail that fails halfway
            // leaves no partial row.
            try {
                const Outlook::TMailItem mail = items.GetItem(i);
                row = {mail.GetSenderName(), mail.GetSubject(),
                       japanese.toString(mail.GetReceivedTime().ToQDateTime(),
                                         QStringLiteral("yyyy/MM/dd(ddd) HH:mm"))};
                // CRLF comes first in the pattern so that it counts as one break: "a\r\nb" gives
                // two lines, not three. Blank lines count towards the limit as well.
                body = mail.GetBody().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))
                           .mid(0, kPreviewBodyLines)
                           .join(QLatin1Char('\n'));
            } catch (const Exception& e) {
                failure = e.Message();
                break;
            }
            auto* item = new QTreeWidgetItem(ListViewMail, row);
            // The size before the append is the index the body is about to get: 0 for the first
            // mail, 1 for the second.
            item->setData(0, Qt::UserRole, int(FBodies.size()));
            FBodies.append(body);
        }
    } catch (const Exception& e) {
        failure = e.Message();
    }
    // This is reached after a caught failure too, since the catch blocks only record the message;
    // otherwise the list would stay frozen.
    ListViewMail->setUpdatesEnabled(true);
    if (!failure.isEmpty())
        UserInteraction().ShowWarning(failure);
}

// Works from the current item and not from a signal argument, so both connections can share it.
// Without a current item, as after ClearMails, the memo stays empty.
void TFormOutlookSelectDirMail::ListViewMailClick() {
    Memo1->clear();
    const QTreeWidgetItem* item = ListViewMail->currentItem();
    if (!item)
        return;
    const int row = item->data(0, Qt::UserRole).toInt();
    Memo1->setPlainText(QStringLiteral("差出人：") + item->text(0) + QLatin1Char('\n') +
                        QStringLiteral("件名：") + item->text(1) + QLatin1Char('\n') +
                        QStringLiteral("受信日時：") + item->text(2) + QStringLiteral("\n---\n") +
                        FBodies.value(row));
}

void TFormOutlookSelectDirMail::closeEvent(QCloseEvent* event) {
    // The preview does not close; it hides and the button that showed it pops up.
    event->ignore();
    hide();
    // Hiding alone would leave the dialog's button pressed.
    FOwner->PreviewHidden();
}

// ---- folder dialog

TFormOutlookSelectDir::TFormOutlookSelectDir(QWidget* owner, TOutlook& outlook)
    : TDialogForm(owner), FOutlook(outlook), FPreview(new TFormOutlookSelectDirMail(this)) {
    setObjectName(QStringLiteral("FormOutlookSelectDir"));
    setWindowTitle(QStringLiteral("Outlookのフォルダ選択"));
    auto* label1 = new QLabel(QStringLiteral("メールが保存されているフォルダを選択してください。"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(QStringLiteral("Keltraが起動している間は、Outlookは操作しないでください。"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    TreeViewFolder = new QTreeWidget(this);
    TreeViewFolder->setObjectName(QStringLiteral("TreeViewFolder"));
    TreeViewFolder->setHeaderHidden(true);
    TreeViewFolder->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StaticText1 = new QLabel(this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    BtnViewMail = new QPushButton(QStringLiteral("メール表示"), this);
    BtnViewMail->setObjectName(QStringLiteral("BtnViewMail"));
    BtnViewMail->setCheckable(true);
    SetHint(BtnViewMail, QStringLiteral("メール表示切り替え。最大20件表示します。"));
    QDialogButtonBox* buttons = MakeButtons(HelpPage::OutlookFolder);
    buttons->addButton(BtnViewMail, QDialogButtonBox::ActionRole);
    connect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
    // OK stays off until TreeViewFolderChange finds a mail folder for the selected path.
    OkButton()->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label1);
    layout->addWidget(label2);
    layout->addWidget(TreeViewFolder, 1);
    layout->addWidget(StaticText1);
    layout->addWidget(buttons);
    layout->addWidget(StatusBar());
    resize(sizeHint().expandedTo(QSize(420, 400)));

    connect(TreeViewFolder, &QTreeWidget::currentItemChanged, this, [this] { TreeViewFolderChange(); });
    // The button's own toggling is undone: the handler decides whether it stays down.
    connect(BtnViewMail, &QPushButton::clicked, this, [this] {
        BtnViewMail->setChecked(!BtnViewMail->isChecked());
        BtnViewMailClick();
    });
}

TFormOutlookSelectDir::~TFormOutlookSelectDir() = default;

// The label text is the stored result; decorating it for display would break the FindFolder calls
// that take it.
QString TFormOutlookSelectDir::GetSelectedPath() const {
    return StaticText1->text();
}

// The zero timer lets the show event finish before the folders are read. Two shows before the
// timer fires would queue two calls, which FillTree's own test of FFilled absorbs.
void TFormOutlookSelectDir::showEvent(QShowEvent* event) {
    TDialogForm::showEvent(event);
    if (!FFilled)
        QTimer::singleShot(0, this, [this] { FillTree(); });
}

// Accepting and rejecting both pass through here, so the preview disappears with the dialog either
// way.
void TFormOutlookSelectDir::done(int result) {
    FPreview->hide();
    TDialogForm::done(result);
}

void TFormOutlookSelectDir::FillTree() {
    if (FFilled)
        return;
    // Set before the read, so a failed read is not repeated at the next show; nodes added before
    // the failure remain.
    FFilled = true;
    const auto wait = Utility::VclUtils::CreateCursorHourGlass();
    try {
        for (Outlook::TFolder* folder : FOutlook.GetFolders())
            AddFolder(folder, nullptr);
        TreeViewFolder->expandAll();
        // Making the first folder current fires TreeViewFolderChange, which fills the path label
        // and decides about OK without a click.
        if (TreeViewFolder->topLevelItemCount() > 0)
            TreeViewFolder->setCurrentItem(TreeViewFolder->topLevelItem(0));
    } catch (const Exception& e) {
        UserInteraction().ShowWarning(QStringLiteral("エラーが発生しました。\n") + e.Message());
    }
}

void TFormOutlookSelectDir::AddFolder(Outlook::TFolder* folder, QTreeWidgetItem* parent) {
    // Calendars, contacts and the like are left out together with everything under them.
    if (folder->GetDefaultItemType() != 0)
        return;
    // Passing the parent to the constructor attaches the node at once and hands its ownership to
    // the tree. Its text later becomes a path segment in PathOf, so it must be the bare folder
    // name.
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeViewFolder);
    node->setText(0, folder->GetName());
    node->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    for (Outlook::TFolder* sub : folder->GetFolders())
        AddFolder(sub, node);
}

// Climbs from the item to its top-level ancestor and puts each name in front. For "Inbox" below
// "Mailbox" the path grows from "\Inbox" to "\Mailbox\Inbox". A null item gives an empty path.
QString TFormOutlookSelectDir::PathOf(const QTreeWidgetItem* item) const {
    QString path;
    for (; item; item = item->parent())
        path.prepend(QLatin1Char('\\') + item->text(0));
    return path;
}

void TFormOutlookSelectDir::TreeViewFolderChange() {
    // The label is written first because GetSelectedPath, used for the lookup below, reads it
    // back.
    StaticText1->setText(PathOf(TreeViewFolder->currentItem()));
    try {
        FOutlook.LoadFolders();
        Outlook::TFolder* folder = FOutlook.FindFolder(GetSelectedPath());
        if (!folder) {
            FPreview->ClearMails();
            OkButton()->setEnabled(false);
            return;
        }
        const bool mail = folder->GetDefaultItemType() == 0;
        OkButton()->setEnabled(mail);
        // Mails are read only while the preview is on screen, so walking through the tree with it
        // hidden costs no mail access.
        if (FPreview->isVisible()) {
            if (mail)
                FPreview->ShowMails(*folder->GetItems());
            else
                FPreview->ClearMails();
        }
    } catch (const Exception& e) {
        UserInteraction().ShowWarning(QStringLiteral("フォルダーの読み込みでエラーが発生しました。\n") + e.Message());
    }
}

// Goes by the visibility of the preview, not by the state of the button. The button goes down only
// at the end, so a folder that is not found leaves it up.
void TFormOutlookSelectDir::BtnViewMailClick() {
    if (FPreview->isVisible()) {
        BtnViewMail->setChecked(false);
        FPreview->hide();
        return;
    }
    try {
        Outlook::TFolder* folder = FOutlook.FindFolder(GetSelectedPath());
        if (!folder) {
            UserInteraction().ShowWarning(QStringLiteral("フォルダー情報の取得に失敗しました。"));
            return;
        }
        FPreview->move(frameGeometry().topRight());
        FPreview->setWindowTitle(GetSelectedPath());
        FPreview->show();
        // ShowMails reports its own read errors, so a mail that cannot be read still leaves the
        // window open and the button down.
        FPreview->ShowMails(*folder->GetItems());
        BtnViewMail->setChecked(true);
    } catch (const Exception& e) {
        UserInteraction().ShowWarning(QStringLiteral("エラーが発生しました。\n") + e.Message());
    }
}

// setChecked does not emit clicked, so this cannot start BtnViewMailClick.
void TFormOutlookSelectDir::PreviewHidden() {
    BtnViewMail->setChecked(false);
}
