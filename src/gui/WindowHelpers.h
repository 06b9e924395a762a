#pragma once
// Small things every window of the programs does alike: the application's title, the look of a
// command that needs the administrator, where a window opens, and buttons that carry an action.
#include <QIcon>
#include <QString>

class QAction;
class QDateTimeEdit;
class QToolButton;
class QWidget;

namespace Gui {

// The title that window captions and message boxes begin with. Kept apart from Qt's display name,
// which the X11 platform would append to every window's caption once more.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();
// The title and, from the built-in icons, the icon of every window of the program.
void SetProgram(const QString& title, const QString& iconName);

// The desktop's icon for a command that asks for the administrator's password.
QIcon AdministratorIcon();

// Centres the window on its owner (on the screen when there is none or it is hidden) and keeps it
// whole on that screen.
void CentreWindow(QWidget* window, const QWidget* owner);
// Moves the window back onto the screen it stands on where it sticks out over an edge.
void KeepOnScreen(QWidget* window);

// Activates the window again after a dialog of its own has closed, when it is still shown: until the
// desktop does so by itself no window has the keyboard.
void ReturnFocus(QWidget* window);

// Typing works in a date or time field however it was entered: its letter (also when the field has
// the focus already) selects its first section, and a click selects the section clicked.
void SelectSectionsOnEntry(QDateTimeEdit* edit);

// The button runs the action and follows its state; unlike a plain tool button it keeps the "&" of
// the caption, so the letter is underlined and Alt with it presses the button. A caption of its own,
// when given, stands in place of the action's.
void SetButtonAction(QToolButton* button, QAction* action, const QString& caption = QString());

// Tool tips of the window's controls become screen tips: the tip as a heading, the control's status
// text under it, and the footer below a line.
void ShowScreenTips(QWidget* window, const QString& footer);

} // namespace Gui
