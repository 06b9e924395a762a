#include "TWindowProgram.h"

#include "Help.h"
#include "Interrupt.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_termPipe[2] = {-1, -1};
struct sigaction g_previousTerm {};
bool g_termHandled = false;

bool g_terminated = false;

// Only what is safe in a signal handler: one byte into the pipe the event loop watches. While a saved
// run's after-tasks go on, the interrupt handler notes the signal for later instead.
void OnTerminate(int signal) {
    if (Platform::InterruptsHeld() && g_previousTerm.sa_handler != SIG_DFL &&
        g_previousTerm.sa_handler != SIG_IGN) {
        g_previousTerm.sa_handler(signal);
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_termPipe[1], &byte, 1);
}
} // namespace

namespace Gui {

bool RefuseWithoutDisplay(const QString& message) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return true;
}

bool RefuseWithoutDisplayNamed(const QString& programName) {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    std::fprintf(
        stderr, "%s\n",
        QStringLiteral(
            "画面がないため、ウィンドウを開けません。%1 は画面のあるデスクトップで起動してください。")
            .arg(programName)
            .toLocal8Bit()
            .constData());
    return true;
}

void InstallQtTranslation(QTranslator& translator) {
    if (translator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

namespace {
const char* const kHelpSection = "keltraHelpSection";
}

void SetWindowHelp(QWidget* window, const QString& page) {
    auto* help = new QAction(window);
    help->setObjectName(QStringLiteral("ActionHelpF1"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(help, &QAction::triggered, window, [window, page] {
        QString section;
        for (QWidget* w = QApplication::focusWidget(); w && section.isEmpty() && w != window;
             w = w->parentWidget())
            section = w->property(kHelpSection).toString();
        Platform::ShowHelpPage(section.isEmpty() ? page : page + QLatin1Char('#') + section);
    });
    window->addAction(help);
}

void SetHelpSection(QWidget* widget, const QString& anchor) {
    widget->setProperty(kHelpSection, anchor);
}

QList<QPointer<QWidget>> HideTopLevelWindows() {
    QList<QPointer<QWidget>> hidden;
    for (QWidget* w : QApplication::topLevelWidgets())
        // The tray icon is a window of its own on X11; hidden, it leaves an empty slot in the tray.
        if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog) &&
            !w->inherits("QSystemTrayIconSys")) {
            hidden.append(w);
            w->hide();
        }
    return hidden;
}

void RestoreWindows(QWidget* main, const QList<QPointer<QWidget>>& hidden) {
    main->show();
    for (qsizetype i = hidden.size() - 1; i >= 0; --i)
        if (hidden[i])
            hidden[i]->show();
    QCoreApplication::processEvents();
    if (main->isMinimized())
        main->showNormal();
    main->raise();
    main->activateWindow();
}

TCloseOnTerminate::TCloseOnTerminate(QWidget* window) {
    if (g_termPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_termPipe[0], &byte, 1);
        // The CSV was completed since the signal came: it waits for the after-tasks.
        if (Platform::InterruptsHeld()) {
            if (g_previousTerm.sa_handler != SIG_DFL && g_previousTerm.sa_handler != SIG_IGN)
                g_previousTerm.sa_handler(SIGTERM);
            return;
        }
        g_terminated = true;
        // Nobody answers a box at the end of a session, so the close would wait behind it for ever.
        if (QApplication::activeModalWidget())
            EndBySignal();
        auto* watch = new QTimer(window);
        QObject::connect(watch, &QTimer::timeout, window, [] {
            if (QApplication::activeModalWidget())
                EndBySignal();
        });
        watch->start(100);
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    g_termHandled = ::sigaction(SIGTERM, &action, &g_previousTerm) == 0;
}

TCloseOnTerminate::~TCloseOnTerminate() {
    // Whatever handled it before, the removal of temporary files on an interrupt included.
    if (g_termHandled)
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    g_termHandled = false;
}

bool TCloseOnTerminate::Terminated() {
    return g_terminated;
}

void TCloseOnTerminate::EndBySignal() {
    if (Platform::InterruptsHeld())
        return;
    if (g_termHandled)
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    g_termHandled = false;
    ::raise(SIGTERM);
    // Reached only when SIGTERM was ignored before.
    std::_Exit(128 + SIGTERM);
}

} // namespace Gui
