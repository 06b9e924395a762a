/*
 * Gives windows their shared title and icon, places them on a screen, and refines tool tips, date
 * fields and action buttons. The title sits in one static string that SetApplicationTitle writes
 * and ApplicationTitle reads. CentreWindow computes a position and leaves the last correction to
 * KeepOnScreen. Tool tips and date fields are handled by event filter objects, which are children
 * of the window or field they serve and so go away with it.
 */
#include "WindowHelpers.h"

#include "ProgramIcon.h"

#include <QAction>
#include <QApplication>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace {

// A static inside a function is built on first use, so the title can be set or read whatever the
// order of static initialisation.
QString& Title() {
    static QString title;
    return title;
}

// A padlock, for desktops whose icon theme has none.
QIcon DrawnPadlock() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes are laid out on a grid of 16 units, and u is the pixels per unit: at size 24
        // it is 1.5, so the body, 11 units wide, becomes 16.5 pixels.
        const qreal u = size / 16.0;
        p.setPen(QPen(QColor(0x5A, 0x5A, 0x5A), 1.6 * u));
        p.setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, so 180 * 16 is half a turn: the upper half
        // of the shackle, ending at y = 1.5 + 9 / 2 = 6, where the two straight sides begin.
        p.drawArc(QRectF(4.5 * u, 1.5 * u, 7 * u, 9 * u), 0, 180 * 16);
        p.drawLine(QPointF(4.5 * u, 6 * u), QPointF(4.5 * u, 7.5 * u));
        p.drawLine(QPointF(11.5 * u, 6 * u), QPointF(11.5 * u, 7.5 * u));
        p.setPen(QPen(QColor(0x8A, 0x6A, 0x10), u));
        p.setBrush(QColor(0xF2, 0xC2, 0x3A));
        // Painted after the shackle, so that it covers the ends of the sides, which reach down to
        // 7.5 while the body starts at 7.
        p.drawRoundedRect(QRectF(2.5 * u, 7 * u, 11 * u, 8 * u), 1.5 * u, 1.5 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5A, 0x45, 0x0A));
        p.drawEllipse(QPointF(8 * u, 10.5 * u), 1.2 * u, 1.2 * u);
        icon.addPixmap(pixmap);
    }
    return icon;
}

class TScreenTips : public QObject {
public:
    TScreenTips(QWidget* window, const QString& footer) : QObject(window), FWindow(window), FFooter(footer) {
        // Filtering at the application catches controls that are added to the window later too;
        // eventFilter sorts out those of other windows.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const QString tip = widget->toolTip();
        // Returning false leaves the tip to Qt's usual handling. A tip that may be rich text goes
        // that way because escaping it below would show its tags as text.
        if (tip.isEmpty() || widget->window() != FWindow || Qt::mightBeRichText(tip))
            return false;
        QString html = QStringLiteral("<p style=\"white-space:pre\"><b>%1</b></p>").arg(tip.toHtmlEscaped());
        // A status text equal to the tip would only repeat the heading.
        if (const QString text = widget->statusTip(); !text.isEmpty() && text != tip)
            html += QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
        html += QStringLiteral("<hr/><p style=\"white-space:pre\">%1</p>").arg(FFooter.toHtmlEscaped());
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), html, widget);
        // Stops the event here; otherwise the control would go on to show its plain tip.
        return true;
    }

private:
    QWidget* FWindow;
    QString FFooter;
};

QScreen* ScreenOf(const QWidget* widget) {
    QScreen* screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

namespace Gui {

void SetApplicationTitle(const QString& title) {
    Title() = title;
}

QString ApplicationTitle() {
    // Until a title is set, or when an empty one was set, Qt's application name stands in.
    return Title().isEmpty() ? QCoreApplication::applicationName() : Title();
}

void SetProgram(const QString& title, const QString& iconName) {
    SetApplicationTitle(title);
    QApplication::setWindowIcon(ProgramIcon(iconName));
}

QIcon AdministratorIcon() {
    // KDE marks such commands with the password icon, GNOME with the padlock.
    for (const char* name : {"dialog-password", "changes-prevent", "system-lock-screen"}) {
        const QIcon themed = QIcon::fromTheme(QLatin1String(name));
        if (!themed.isNull())
            return themed;
    }
    // A style without a shield gives an icon that has no sizes, and the drawn padlock is used
    // then.
    const QIcon shield = QApplication::style()->standardIcon(QStyle::SP_VistaShield);
    return shield.availableSizes().isEmpty() ? DrawnPadlock() : shield;
}

void CentreWindow(QWidget* window, const QWidget* owner) {
    const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                                                   : ScreenOf(owner ? owner : window)->availableGeometry();
    // The frame's size, title bar and borders included, is centred, and move() places the frame's
    // corner as well. A frame of 800 by 600 on an area of 1920 by 1080 at the origin goes to (560,
    // 240).
    QRect frame(QPoint(), window->frameGeometry().size());
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
    KeepOnScreen(window);
}

void KeepOnScreen(QWidget* window) {
    const QRect frame = window->frameGeometry();
    // No screen is found when the window's centre lies outside all of them; the window's own
    // screen is taken then, or else the primary one.
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = ScreenOf(window);
    if (!screen)
        return;
    // QRect's right() is left + width - 1, hence the + 1 below. On an area 1920 wide starting at
    // 0, a frame 800 wide at 1500 moves to 1120; one 2000 wide would get -80, which the outer max
    // lifts to 0.
    const QRect area = screen->availableGeometry();
    // The top-left corner stays on screen also when the window is larger than the screen.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window->move(x, y);
}

namespace {

// Selects a section of a date or time field after a click or its label's shortcut. It watches two
// kinds of object: the field's inner line edit for the mouse, the labels for the shortcut.
class TSectionSelector : public QObject {
public:
    TSectionSelector(QDateTimeEdit* edit, QLineEdit* line) : QObject(edit), FEdit(edit), FLine(line) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FLine && event->type() == QEvent::MouseButtonRelease) {
            // A click leaves the caret in a section without selecting it, and digits would be refused.
            if (!FLine->hasSelectedText())
                FEdit->setSelectedSection(FEdit->currentSection());
        } else if (watched != FLine && event->type() == QEvent::Shortcut && FEdit->hasFocus()) {
            // The label's letter gives no focus to a field that has it already.
            FEdit->setCurrentSectionIndex(0);
            // A field shown as year, month, day gets its year selected, so digits typed next
            // replace it.
            FEdit->setSelectedSection(FEdit->sectionAt(0));
        }
        // The event goes on in both cases, so the line edit and the label still do their own work.
        return false;
    }

private:
    QDateTimeEdit* FEdit;
    QLineEdit* FLine;
};

} // namespace

// The labels are looked up once, here, so the field must already be in its window and be set as
// its label's buddy before the call.
void SelectSectionsOnEntry(QDateTimeEdit* edit) {
    auto* line = edit->findChild<QLineEdit*>();
    if (!line)
        return;
    auto* selector = new TSectionSelector(edit, line);
    line->installEventFilter(selector);
    for (QLabel* label : edit->window()->findChildren<QLabel*>())
        if (label->buddy() == edit)
            label->installEventFilter(selector);
}

void ReturnFocus(QWidget* window) {
    if (!window)
        return;
    window = window->window();
    if (window->isVisible() && !window->isMinimized() && QApplication::activeWindow() != window)
        window->activateWindow();
}

void SetButtonAction(QToolButton* button, QAction* action, const QString& caption) {
    button->setDefaultAction(action);
    // The tool button sets its caption from the action's icon text, which has lost the "&", also
    // whenever the action changes; the full caption is put back each time.
    const auto keepCaption = [button, action, caption] {
        // After the button has been given another action, changes of the old one must not
        // overwrite the new caption.
        if (button->defaultAction() == action)
            button->setText(caption.isEmpty() ? action->text() : caption);
    };
    keepCaption();
    // With the button as context the connection ends when the button is destroyed, so the captured
    // pointer is not used afterwards.
    QObject::connect(action, &QAction::changed, button, keepCaption);
}

void ShowScreenTips(QWidget* window, const QString& footer) {
    new TScreenTips(window, footer);
}

} // namespace Gui
