#pragma once
// The help: HTML pages in the folder "help" beside the programs, one for each window, opened with the
// desktop's browser through the user-interaction interface.
#include <QString>
#include <QStringList>

namespace Platform {

// Where the programs find their help pages: "help" in the program's own folder (installed with the
// programs, and copied beside them in a build tree).
QString HelpDir();
// Opens a page of the help ("main.html", or "main.html#parameters" for a section of it). Without
// the pages installed the user is told where they were looked for.
void ShowHelpPage(const QString& page);

} // namespace Platform

// The pages the windows open, each window its own.
namespace HelpPage {
inline const QString Contents = QStringLiteral("index.html");
// keltramain
inline const QString Main = QStringLiteral("main.html");
inline const QString Convert = QStringLiteral("convert.html");
inline const QString SaveCsv = QStringLiteral("save-csv.html");
inline const QString ProjectSettings = QStringLiteral("project-settings.html");
inline const QString ErrorMailLog = QStringLiteral("error-mail-log.html");
inline const QString AutoExec = QStringLiteral("autoexec.html");
inline const QString Settings = QStringLiteral("settings.html");
inline const QString About = QStringLiteral("about.html");
inline const QString SettingClear = QStringLiteral("setting-clear.html");
inline const QString OutlookFolder = QStringLiteral("outlook-folder.html");
inline const QString ParamEdit = QStringLiteral("param-edit.html");
inline const QString SpaceParamEdit = QStringLiteral("space-param-edit.html");
inline const QString ParamMailEdit = QStringLiteral("param-mail-edit.html");
inline const QString ParamOrder = QStringLiteral("param-order.html");
inline const QString SortColumn = QStringLiteral("sort-column.html");
// keltramain and keltratimer
inline const QString Pop3Settings = QStringLiteral("pop3-settings.html");
inline const QString Pop3Test = QStringLiteral("pop3-test.html");
inline const QString Receive = QStringLiteral("receive.html");
inline const QString ProtocolLog = QStringLiteral("protocol-log.html");
// keltratimer
inline const QString TimerMain = QStringLiteral("timer-main.html");
inline const QString TimerTask = QStringLiteral("timer-task.html");
inline const QString TimerConvert = QStringLiteral("timer-convert.html");
inline const QString TimerLog = QStringLiteral("timer-log.html");
inline const QString TimerSettings = QStringLiteral("timer-settings.html");
inline const QString TimerAbout = QStringLiteral("timer-about.html");
// relvox and Assoctra
inline const QString Relvox = QStringLiteral("relvox.html");
inline const QString Assoctra = QStringLiteral("assoctra.html");

// Every page above.
QStringList All();
} // namespace HelpPage
