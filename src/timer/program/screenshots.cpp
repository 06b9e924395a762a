// Renders the scheduler's windows, filled with rows of the example project, into PNG files:
//   keltratimer_screenshots <folder>
#include "TFormLog.h"
#include "TFormTimerConfig.h"
#include "TFormTimerMain.h"
#include "TFormTimerTask.h"
#include "TTaskTrayIcon.h"
#include "TTimerProjectGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool Save(QWidget& w, const QDir& out, const char* name) {
    w.show();
    QApplication::processEvents();
    const QString file = out.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (w.grab().save(file))
        return true;
    std::fprintf(stderr, "%s: 書き込めません\n", qPrintable(file));
    return false;
}

TDateTime Time(int h, int m) {
    return TDateTime((h * 60 + m) / 1440.0);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "使い方: keltratimer_screenshots <フォルダ>\n");
        return 2;
    }
    // The user's settings stay untouched.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KeltraTimer"));
    QApplication::setApplicationDisplayName(QStringLiteral("KeltraTimer"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString klx = QStringLiteral(KELTRA_EXAMPLES "/orders.KLX");
    const QString csv = QDir::home().filePath(QStringLiteral("orders.csv"));

    TFormTimerMain form(std::make_unique<TFormTimerMainDialogs>(), std::make_unique<TTaskTrayIcon>());
    TTimerProject& project = form.Project();
    project.Add(std::make_unique<TTimerProjectItem>(klx, csv,
                                                    std::make_unique<THourTask>(15, TDateTime::Now()), 0, 1));
    project.Add(std::make_unique<TTimerProjectItem>(
        klx, csv, std::make_unique<TDayTask>(Time(9, 0), TDateTime::Now()), 1, 1));
    project.Add(std::make_unique<TTimerProjectItem>(
        klx, csv, std::make_unique<TWeekTask>(Time(7, 30), std::set<int>{2, 6}), 0, 0));
    project.Add(std::make_unique<TTimerProjectItem>(
        klx, csv, std::make_unique<TMonthTask>(Time(23, 0), std::set<int>{1, 4, 7, 10}, TMonthTask::LastDay),
        1, 1));
    form.Grid().Refresh();
    form.SetFileName(QStringLiteral("受注.kpg"));
    if (!Save(form, out, "TFormTimerMain"))
        return 1;

    TFormTimerTask task(&form);
    task.LoadItem(*project.GetItems()[2]);
    if (!Save(task, out, "TFormTimerTask"))
        return 1;
    task.hide();

    form.Log().Add(QStringLiteral("2026/12/10 09:00:00 変換処理を開始しました。"));
    form.Log().AddError(QStringLiteral("(2/5) 添付ファイルを保存できません。"));
    form.Log().Add(QStringLiteral("2026/12/10 09:00:02 変換処理を終了しました。"));
    TFormLog log(&form);
    log.SetTimerLog(&form.Log());
    if (!Save(log, out, "TFormLog"))
        return 1;
    log.hide();

    TFormTimerConfig settings(&form, form.Config());
    if (!Save(settings, out, "TFormTimerConfig"))
        return 1;
    settings.hide();
    TFormTimerAbout about(&form);
    return Save(about, out, "TFormTimerAbout") ? 0 : 1;
}
