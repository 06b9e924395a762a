// keltramain: the main program. Without "-a" it opens the main window; with it, it runs unattended.
#include "TFormMain.h"
#include "TUnattendedRun.h"

#include "CoreDumps.h"
#include "Exceptions.h"
#include "Interrupt.h"
#include "Paths.h"
#include "RunLock.h"
#include "Tappini.h"
#include "Tautoexecparam.h"
#include "UserInteraction.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

void PrintError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

const QString kUsage =
    QStringLiteral("使い方: keltramain -a <プロジェクトファイル> <CSVファイル> <保存方法 0:上書き 1:追加> "
                   "<バックアップ 0|1> <文字コード 0:ANSI 1:UTF-8> [-load:continue=<日時>] [/minimize]");

const QString kHelp = QStringLiteral(
    "使い方:\n"
    "  keltramain [<プロジェクトファイル.KLX>] [/minimize]\n"
    "      メインウィンドウを開きます（画面が必要です）。プロジェクトファイルを指定するとそれを開きます。\n"
    "  keltramain -a <プロジェクトファイル> <CSVファイル> <保存方法> <バックアップ> <文字コード>\n"
    "             [-load:continue=<日時>] [/minimize]\n"
    "      プロジェクトを自動実行し、CSVファイルに保存して終わります（画面がなくても動きます）。\n"
    "      保存方法      0: 上書き  1: 追加\n"
    "      バックアップ  0: 作らない  1: 既存のCSVファイルを .bak に写してから保存\n"
    "      文字コード    0: ANSI (Windows-31J)  1: UTF-8\n"
    "      -load:continue=<日時>  この日時 (yyyy/MM/dd H:mm:ss) より新しいメールだけを読みます。\n"
    "      /minimize     画面があるときは最小化して実行します。\n"
    "  keltramain --help | -h\n"
    "      この説明を表示します。\n"
    "\n"
    "自動実行の終了ステータス:\n"
    "  0  CSVファイルに保存し、終了処理もすべて済みました。\n"
    "  1  変換できないメールがあった（保存していません）か、終了処理に失敗しました。\n"
    "  2  引数またはプロジェクトに間違いがあります。\n"
    "  3  変換前のメールの受信に失敗しました。\n"
    "  4  CSVファイル（または受信したメールの記録）を保存できませんでした。\n"
    "  130, 143  Ctrl+C (SIGINT) や SIGTERM で中断しました。書きかけのファイルは残りません。\n");

// Cron starts programs without XDG_RUNTIME_DIR; Qt would then warn on every run and fall back to a
// shared temporary name. Our own private run folder serves instead.
void EnsureRuntimeDir() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    try {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Platform::RunLockDir()));
    } catch (const Exception&) {
        // The run lock reports the folder problem itself when the run needs it.
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QFile::decodeName(argv[i]);
    // Asked for on a terminal, with a display or without.
    if (!args.isEmpty() && (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) {
        std::fputs(kHelp.toLocal8Bit().constData(), stdout);
        return 0;
    }
    const bool unattended = !args.isEmpty() && args.first() == QLatin1String("-a");
    // Ctrl+C or a stop of the service during a save leaves neither half-made files nor half an append.
    Platform::RemoveTemporariesOnInterrupt();
    // The servers' passwords are in memory: no core file keeps them. The send jobs (and received
    // mail) that a killed run left in its temporary folder go now.
    Platform::DisableCoreDumps();
    Platform::RemoveStaleTempDirs();

    // Unattended runs need no display; without one Qt would refuse to start.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    EnsureRuntimeDir();
    // The arguments of an unattended run are paths and values of ours: Qt must not take a CSV file
    // named "-reverse" or "-platform" as one of its own options.
    int qtArgc = unattended ? 1 : argc;
    // A run with nothing to show needs no windowing: the plain application starts quicker, without a
    // platform plugin and fonts.
    const bool windowless = unattended && qgetenv("QT_QPA_PLATFORM").split(':').first() == "offscreen";
    std::unique_ptr<QCoreApplication> app;
    if (windowless) {
        app = std::make_unique<QCoreApplication>(qtArgc, argv);
    } else {
        app = std::make_unique<QApplication>(qtArgc, argv);
        Gui::SetProgram(QStringLiteral("Keltra メール自動データベース変換ソフト"),
                        QStringLiteral("keltramain"));
    }
    QCoreApplication::setApplicationName(QStringLiteral("Keltra"));

    if (!unattended)
        return RunMainWindow(QCoreApplication::arguments().mid(1));

    THeadlessUserInteraction headless;
    TScopedUserInteraction scope(&headless);
    if (const QString problem = TAutoExecParam::CheckArguments(args.mid(1)); !problem.isEmpty()) {
        UserInteraction().ShowError(problem + QLatin1Char('\n') + kUsage);
        return TUnattendedRun::BadProject;
    }
    // With a display the run shows its conversion window; without one it runs headless.
    if (!windowless)
        return RunMainWindow(args);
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
