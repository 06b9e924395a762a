// Assoctra: registers or removes the file association its job file asks for. With a window it
// always ends with 0, success and failure told in message boxes. Started through pkexec as the
// all-users worker, it needs no display and tells its result by its exit status and one line.
#include "AllUsersJob.h"
#include "ProgramStart.h"
#include "TFormAssoctraMain.h"
#include "TQtUserInteraction.h"
#include "TWindowProgram.h"
#include "Tassoctra.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

const QString kHelp =
    QStringLiteral("使い方:\n"
                   "  Assoctra <パラメータファイル>\n"
                   "      パラメータファイルが指定する拡張子のファイルの関連づけを登録または削除します\n"
                   "      （画面が必要です）。パラメータファイルは keltramain と keltratimer が作ります。\n"
                   "  Assoctra --help | -h\n"
                   "      この説明を表示します。\n");

} // namespace

int main(int argc, char** argv) {
    // Before anything reads the environment: every path of the user follows this one home.
    Platform::SettleHome();
    if (Platform::PrintUsageWhenAsked(argc, argv, kHelp))
        return 0;
    if (argc == 3 && std::strcmp(argv[1], TAssoctra::kAllUsersSwitch) == 0) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Assoctra"));
        QCoreApplication::setOrganizationName(QStringLiteral("Orbanis"));
        const Association::TJobResult result = Association::RunAllUsersJob(QFile::decodeName(argv[2]));
        // pkexec passes no locale on: the starter reads UTF-8.
        std::fputs((result.Message + QLatin1Char('\n')).toUtf8().constData(), stdout);
        return result.Code;
    }
    if (Gui::RefuseWithoutDisplayNamed(QStringLiteral("Assoctra")))
        return 2;
    Platform::EnsureRuntimeDir();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Assoctra"));
    QApplication::setOrganizationName(QStringLiteral("Orbanis"));
    Gui::SetProgram(QStringLiteral("Assoctra  関連づけ設定ソフト"), QStringLiteral("keltramain"));
    TQtUserInteraction ui;
    TScopedUserInteraction scope(&ui);
    try {
        TFormAssoctraMain form(app.arguments().mid(1));
        form.show();
        app.exec();
    } catch (const std::exception& e) {
        ui.ShowWarning(QString::fromLocal8Bit(e.what()), QString());
    } catch (...) {
        ui.ShowWarning(QString(), QString());
    }
    return 0;
}
