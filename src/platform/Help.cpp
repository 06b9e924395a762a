/*
 * Finds a help page beside the program and hands it to the desktop as a file URL, or warns with
 * the path when the page is not there.
 */
#include "Help.h"

#include "Paths.h"
#include "UserInteraction.h"

#include <QFileInfo>
#include <QUrl>

namespace Platform {

QString HelpDir() {
    return ProgramDir() + QStringLiteral("/help");
}

void ShowHelpPage(const QString& page) {
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    const QString file = HelpDir() + QLatin1Char('/') + (hash < 0 ? page : page.left(hash));
    if (!QFileInfo(file).isFile()) {
        UserInteraction().ShowWarning(QStringLiteral("ヘルプが見つかりません。\n%1").arg(file));
        return;
    }
    // The section is set as the URL's fragment, since a "#" in the path given to fromLocalFile
    // would be escaped as part of the file name.
    QUrl url = QUrl::fromLocalFile(file);
    if (hash >= 0)
        url.setFragment(page.mid(hash + 1));
    UserInteraction().OpenUrl(url.toString());
}

} // namespace Platform

namespace HelpPage {

QStringList All() {
    // Kept by hand: a page constant added to the header must be added here too.
    return {Contents,       Main,          Convert,    SaveCsv,      ProjectSettings, ErrorMailLog,
            AutoExec,       Settings,      About,      SettingClear, OutlookFolder,   ParamEdit,
            SpaceParamEdit, ParamMailEdit, ParamOrder, SortColumn,   Pop3Settings,    Pop3Test,
            Receive,        ProtocolLog,   TimerMain,  TimerTask,    TimerConvert,    TimerLog,
            TimerSettings,  TimerAbout,    Relvox,     Assoctra};
}

} // namespace HelpPage
