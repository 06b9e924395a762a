// keltramain: the main program. Without "-a" it opens the main window; with it, it runs unattended.
#include "TFormMain.h"
#include "TUnattendedRun.h"

#include "CoreDumps.h"
#include "Exceptions.h"
#include "Interrupt.h"
#include "Paths.h"
#include "ProgramStart.h"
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
    "  130, 143, 129  Ctrl+C (SIGINT)、SIGTERM、SIGHUP で中断しました。CSVファイルは元のまま（なければ\n"
    "        作られず）で、終了処理（メールの移動・削除、「前回の続き」の日時）も行っていません。\n"
    "        書きかけのファイルは残りません。画面のある自動実行が、ほかの自動実行を待っている間に\n"
    "        閉じられたときも 130 で終わります。\n"
    "  CSVファイルの保存が済んでから受けた中断の指示では終わらず、終了処理を最後まで行って 0 か 1 で\n"
    "  終わります。SIGKILL や電源断で止まったときは、次にそのプロジェクトを実行するとき（またはその\n"
    "  CSVファイルへ次に保存するとき）に、途中の追記を元に戻すか、保存済みの実行の終了処理を最後まで\n"
    "  行ってから始めます。どの止まり方でも、同じメールが二度変換されることはありません。\n");

} // namespace

int main(int argc, char* argv[]) {
    // Before anything reads the environment: every path of the user follows this one home.
    Platform::SettleHome();
    // Asked for on a terminal, with a display or without.
    if (Platform::PrintUsageWhenAsked(argc, argv, kHelp))
        return 0;
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QFile::decodeName(argv[i]);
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
    Platform::EnsureRuntimeDir();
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
