// keltratimer: the scheduler. Runs the rows of a schedule (".KPG") at their times; a schedule given
// as the first argument is opened at start-up.
#include "TFormTimerMain.h"
#include "WindowHelpers.h"

#include "CoreDumps.h"
#include "Interrupt.h"
#include "Paths.h"
#include "ProgramStart.h"
#include "TWindowProgram.h"

#include <QApplication>

namespace {

const QString kHelp =
    QStringLiteral("使い方:\n"
                   "  keltratimer [<スケジュールファイル.KPG>]\n"
                   "      スケジューラのウィンドウを開き、スケジュールの各行を予定の時刻に実行します\n"
                   "      （画面が必要です）。スケジュールファイルを指定するとそれを開きます。\n"
                   "  keltratimer --help | -h\n"
                   "      この説明を表示します。\n");

} // namespace

int main(int argc, char* argv[]) {
    // Before anything reads the environment: every path of the user follows this one home.
    Platform::SettleHome();
    if (Platform::PrintUsageWhenAsked(argc, argv, kHelp))
        return 0;
    if (Gui::RefuseWithoutDisplayNamed(QStringLiteral("keltratimer")))
        return 2;
    // A scheduled run interrupted while it saves leaves neither half-made files nor half an append.
    Platform::RemoveTemporariesOnInterrupt();
    // The servers' passwords are in memory: no core file keeps them. The send jobs (and received
    // mail) that a killed run left in its temporary folder go now.
    Platform::DisableCoreDumps();
    Platform::RemoveStaleTempDirs();
    Platform::EnsureRuntimeDir();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KeltraTimer"));
    QApplication::setOrganizationName(QStringLiteral("Orbanis"));
    Gui::SetProgram(QStringLiteral("KeltraTimer"), QStringLiteral("keltratimer"));
    return RunTimerWindow(app.arguments().mid(1));
}
