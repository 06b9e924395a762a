/*
 * Gives a dialog its status bar, hints, radio groups and button row, and takes the user to the
 * field that failed a check. A hint travels in two steps: SetHint stores its long part as a status
 * tip, and Qt later sends that tip back as an event, which event() shows in the bar. The bar must
 * therefore have been asked for through StatusBar(), or tips go on to QDialog. ReadInteger stands
 * apart as a strict number parser.
 */
#include "TDialogForm.h"

#include "Help.h"
#include "TWindowProgram.h"
#include "UserInteraction.h"

#include <QAction>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>

TDialogForm::TDialogForm(QWidget* owner) : QDialog(owner) {
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

QStatusBar* TDialogForm::StatusBar() {
    if (!FStatusBar) {
        FStatusBar = new QStatusBar(this);
        FStatusBar->setObjectName(QStringLiteral("StatusBar1"));
        FStatusBar->setSizeGripEnabled(false);
    }
    return FStatusBar;
}

namespace {
// "A|B" gives the tool tip "A" and the status text "B"; "AB" without a bar goes to both. "|B" has
// an empty short part, so the tool tip already on the target stays as it was.
template <class T> void SetHintOf(T* target, const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    const QString shortPart = bar < 0 ? hint : hint.left(bar);
    if (!shortPart.isEmpty())
        target->setToolTip(shortPart);
    target->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}
} // namespace

void TDialogForm::SetHint(QWidget* widget, const QString& hint) {
    SetHintOf(widget, hint);
}

void TDialogForm::SetHint(QAction* action, const QString& hint) {
    SetHintOf(action, hint);
}

QGroupBox* TDialogForm::MakeRadioGroup(QWidget* parent, const QString& name, const QString& title,
                                       const QStringList& items, QButtonGroup*& group, int columns) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    // The group belongs to the box and goes with it. Button ids are the item indexes, so
    // checkedId() gives the position in items.
    group = new QButtonGroup(box);
    auto* layout = new QGridLayout(box);
    // Rounds up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows, so items 0 to 2 fill the first
    // column and 3 and 4 the second. columns must be at least 1, as it is the divisor.
    const int rows = int((items.size() + columns - 1) / columns);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        b->setObjectName(name + QString::number(i));
        group->addButton(b, i);
        // Filled down the columns first, as a radio group lays out its items.
        layout->addWidget(b, i % rows, i / rows);
    }
    // With no items there is no button 0 to check.
    if (!items.isEmpty())
        group->button(0)->setChecked(true);
    return box;
}

QDialogButtonBox* TDialogForm::MakeButtons(const QString& helpPage) {
    auto* buttons = new QDialogButtonBox(this);
    FOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    FOk->setObjectName(QStringLiteral("BtnOK"));
    FOk->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!helpPage.isEmpty()) {
        QPushButton* help = buttons->addButton(QStringLiteral("ヘルプ(&H)"), QDialogButtonBox::HelpRole);
        help->setObjectName(QStringLiteral("BtnHelp"));
        connect(help, &QPushButton::clicked, this, [helpPage] { Platform::ShowHelpPage(helpPage); });
        Gui::SetWindowHelp(this, helpPage);
    }
    return buttons;
}

void TDialogForm::ShowFailure(const TCheckFailure& failure) {
    UserInteraction().ShowWarning(failure.Message);
    // The search goes by object name through nested children, so Control must match the name given
    // with setObjectName. An unknown name ends after the warning.
    auto* control = findChild<QWidget*>(failure.Control);
    if (!control)
        return;
    // Outer pages first, so that each inner page control is on screen when its page is chosen.
    QList<std::pair<QTabWidget*, QWidget*>> pages;
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page is the widget whose parent
    // is a stack and whose grandparent is a tab widget.
    for (QWidget* w = control; w && w != this; w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (stack)
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                pages.prepend({tabs, w});
    }
    for (const auto& [tabs, page] : pages)
        tabs->setCurrentWidget(page);
    control->setFocus();
}

bool TDialogForm::event(QEvent* event) {
    // Returning true ends the event here, so the tip does not travel on to a parent. An empty tip
    // clears the bar.
    if (event->type() == QEvent::StatusTip && FStatusBar) {
        FStatusBar->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

bool ReadInteger(const QString& text, int& value) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // toInt accepts blanks around the digits, so " 12" converts but fails the comparison with its
    // trimmed text. On failure value keeps what it held.
    if (!ok || text.trimmed() != text)
        return false;
    value = v;
    return true;
}
