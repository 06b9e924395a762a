#pragma once
// What every window program does around its main window: refuse to wait unseen without a display,
// speak Japanese in Qt's own dialogs, open the help page of the window F1 is pressed in, and close the
// window as a user would when the session ends.
#include <QList>
#include <QPointer>
#include <QString>
#include <QTranslator>

class QWidget;

namespace Gui {

// True (the message printed on standard error) when there is no display to show a window on.
bool RefuseWithoutDisplay(const QString& message);
// Before the application object exists, which without a display would end the process: true, with
// the message that the program needs a display printed on standard error, when the environment
// names neither a display nor a Qt platform.
bool RefuseWithoutDisplayNamed(const QString& programName);

// Installs Qt's own Japanese translation when it is there.
void InstallQtTranslation(QTranslator& translator);

// Going into the tray: hides every visible window and dialog, but not the tray icon, and lists them.
QList<QPointer<QWidget>> HideTopLevelWindows();
// Coming back: shows the main window and the listed ones that still exist, in their old stacking
// order, and brings the main window to the front.
void RestoreWindows(QWidget* main, const QList<QPointer<QWidget>>& hidden);

// F1 in the window opens its help page, at the section of the focused control when that control or
// one around it names one (SetHelpSection).
void SetWindowHelp(QWidget* window, const QString& page);
// The section ("#" and an anchor of the window's page) that F1 shows while the focus is inside widget.
void SetHelpSection(QWidget* widget, const QString& anchor);

// While it lives, SIGTERM closes the window through the event loop, as the user would. A box or other
// modal window then shown (one already up, or a question the close asks) cannot be answered at the
// end of a session: the program ends by the signal instead. While a saved run's after-tasks go on
// (Platform::HoldInterrupts) the signal waits for them.
class TCloseOnTerminate {
public:
    explicit TCloseOnTerminate(QWidget* window);
    ~TCloseOnTerminate();
    TCloseOnTerminate(const TCloseOnTerminate&) = delete;
    TCloseOnTerminate& operator=(const TCloseOnTerminate&) = delete;
    // SIGTERM asked the program to end.
    static bool Terminated();
    // Ends the process by SIGTERM, its interrupt clean-up done, unless signals are held.
    static void EndBySignal();
};

} // namespace Gui
