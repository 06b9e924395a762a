#pragma once
// What every window program does around its main window: refuse to wait unseen without a display,
// speak Japanese in Qt's own dialogs, and close the window as a user would when the session ends.
#include <QString>
#include <QTranslator>

class QWidget;

namespace Gui {

// True (the message printed on standard error) when there is no display to show a window on.
bool RefuseWithoutDisplay(const QString& message);

// Installs Qt's own Japanese translation when it is there.
void InstallQtTranslation(QTranslator& translator);

// While it lives, SIGTERM closes the window through the event loop.
class TCloseOnTerminate {
public:
    explicit TCloseOnTerminate(QWidget* window);
    ~TCloseOnTerminate();
    TCloseOnTerminate(const TCloseOnTerminate&) = delete;
    TCloseOnTerminate& operator=(const TCloseOnTerminate&) = delete;
};

} // namespace Gui
