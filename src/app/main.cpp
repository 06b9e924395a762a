// keltramain: the main program. Without "-a" it opens the main window; with it, it runs unattended.
#include "TFormMain.h"
#include "TUnattendedRun.h"

#include "Exceptions.h"
#include "Tappini.h"
#include "Tautoexecparam.h"
#include "UserInteraction.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

namespace {

void PrintError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char* argv[]) {
    // Unattended runs need no display; without one Qt would refuse to start.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Keltra"));
    QApplication::setApplicationDisplayName(QStringLiteral("Keltra メール自動データベース変換ソフト"));

    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() != QLatin1String("-a"))
        return RunMainWindow(args);
    // With a display the run shows its conversion window; without one it runs headless.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return RunMainWindow(args);

    THeadlessUserInteraction headless;
    TScopedUserInteraction scope(&headless);
    int code = TUnattendedRun::BadProject;
    try {
        TAutoExecParam::Parse(args.mid(1));
        TAppIni& settings = TAppIni::GetInstance();
        if (HasMinimizeSwitch(args))
            settings.InTaskTray = true;
        TUnattendedRun run;
        code = run.RunAutoExec();
    } catch (const Exception& e) {
        PrintError(e.Message());
    }
    TAutoExecParam::FreeInstance();
    TAppIni::FreeInstance();
    return code;
}
