#include "TFormAbout.h"

#include "Help.h"
#include "TWindowProgram.h"
#include "TkVantorInfo.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Keys of the version table.
constexpr int kProductName = 9;
constexpr int kFileVersion = 3;
constexpr int kLegalCopyright = 5;

// The text can be selected with the mouse, so a user can copy the version into a message. The
// label stays empty until FormShow fills it.
QLabel* ValueLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}
} // namespace

TFormAbout::TFormAbout(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    Gui::SetWindowHelp(this, HelpPage::About);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    // The program's icon, when the program has set one.
    if (!windowIcon().isNull())
        icon->setPixmap(windowIcon().pixmap(48, 48));
    // Without an icon the label is hidden, so the layout gives it no room.
    icon->setVisible(!windowIcon().isNull());
    icon->setAlignment(Qt::AlignTop);
    lblProductName = ValueLabel(this, "lblProductName");
    lblVersionNo = ValueLabel(this, "lblVersionNo");
    lblCopyright = ValueLabel(this, "lblCopyright");
    lblURL = new QLabel(this);
    lblURL->setObjectName(QStringLiteral("lblURL"));
    lblURL->setCursor(Qt::PointingHandCursor);
    lblURL->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    // A click opens the help's contents, never whatever the label may show.
    lblURL->installEventFilter(this);
    auto* values = new QGridLayout;
    values->addWidget(new QLabel(QStringLiteral("製品名"), this), 0, 0);
    values->addWidget(lblProductName, 0, 1);
    values->addWidget(new QLabel(QStringLiteral("バージョン"), this), 1, 0);
    values->addWidget(lblVersionNo, 1, 1);
    values->addWidget(new QLabel(QStringLiteral("著作権"), this), 2, 0);
    values->addWidget(lblCopyright, 2, 1);
    values->addWidget(lblURL, 3, 1);
    values->setHorizontalSpacing(16);
    values->setColumnStretch(1, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
    top->addLayout(values, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    // The texts must be in place before the size is fixed, because sizeHint depends on them.
    FormShow();
    // Only the width has a lower limit: a hint of 300 x 150 becomes 360 x 150, and one of 420 x
    // 150 stays as it is.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

// QLabel has no clicked signal, so the release of a mouse button over lblURL stands in for it.
// That event is used up here; others go on to QDialog.
bool TFormAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblURL && event->type() == QEvent::MouseButtonRelease) {
        lblURLClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Can be called again: it only replaces the texts. The window keeps the size fixed by the
// constructor, so longer texts set later would not widen it.
void TFormAbout::FormShow() {
    const TkVantorInfo& info = TkVantorInfo::GetInstance();
    lblProductName->setText(info.GetValue(kProductName));
    lblVersionNo->setText(info.GetValue(kFileVersion));
    lblCopyright->setText(info.GetValue(kLegalCopyright));
    lblURL->setText(QStringLiteral("Keltra ヘルプ"));
    // The tool tip names the place of the contents page, while the click goes through ShowHelpPage
    // with the page name alone.
    lblURL->setToolTip(Platform::HelpDir() + QLatin1Char('/') + HelpPage::Contents);
}

void TFormAbout::lblURLClick() {
    Platform::ShowHelpPage(HelpPage::Contents);
}
