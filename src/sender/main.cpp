// relvox: sends the one mail a send job describes, then exits. The only argument is the job's path.
// Exit status: 0 the server accepted the mail, 1 it was not sent, 2 the user cancelled.
#include "CoreDumps.h"
#include "ProgramStart.h"
#include "TFormMain.h"
#include "UserInteraction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <exception>

namespace {

// What the shared code tells goes to standard error, as in any run without questions; only the
// help page that F1 asks for opens, in the desktop's browser.
class THelpOpeningUserInteraction : public THeadlessUserInteraction {
public:
    void OpenUrl(const QString& url) override { QDesktopServices::openUrl(QUrl(url)); }
};

const QString kHelp = QStringLiteral(
    "使い方:\n"
    "  relvox <送信ジョブファイル>\n"
    "      送信ジョブファイルに書かれたメールを1通送って終わります（画面がなくても動きます）。\n"
    "  relvox --help | -h\n"
    "      この説明を表示します。\n"
    "\n"
    "終了ステータス:\n"
    "  0  サーバーがメールを受け取りました。\n"
    "  1  送信できませんでした（送信ジョブを読めなかったときも）。\n"
    "  2  利用者が中止しました。\n");

QtMessageHandler g_qtHandler = nullptr;

// Without a display the window lives on the offscreen platform, whose plugin warns about every size
// hint it cannot pass on. Such platform talk means nothing to the caller reading standard error.
void QuietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool platform = context.category && QByteArray(context.category).startsWith("qt.qpa");
    if (type == QtWarningMsg &&
        (platform || message.startsWith(QLatin1String("This plugin does not support"))))
        return;
    if (g_qtHandler)
        g_qtHandler(type, context, message);
}

} // namespace

int main(int argc, char* argv[]) {
    // Before anything reads the environment: every path of the user follows this one home.
    Platform::SettleHome();
    if (Platform::PrintUsageWhenAsked(argc, argv, kHelp))
        return 0;
    // The job's SMTP and POP passwords are in memory: no core file keeps them.
    Platform::DisableCoreDumps();
    Platform::EnsureRuntimeDir();
    g_qtHandler = qInstallMessageHandler(QuietPlatform);
    // Unattended callers run without a display; without one Qt would refuse to start.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(sender::kApplicationTitle);
    // A closed message box must not end the program's waits on the network.
    QApplication::setQuitOnLastWindowClosed(false);
    THelpOpeningUserInteraction ui;
    TScopedUserInteraction scope(&ui);

    const QStringList args = QApplication::arguments();
    sender::TFormMain form(args.size() > 1 ? args[1] : QString());
    int result = sender::TSendMailFlow::Failed;
    QTimer::singleShot(0, &form, [&] {
        try {
            result = form.Run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        QApplication::quit();
    });
    app.exec();
    return result;
}
