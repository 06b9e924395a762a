// Renders the scheduler's windows, filled with rows of the example project, into PNG files:
//   keltratimer_screenshots <folder>
#include "TFormLog.h"
#include "TFormTimerConfig.h"
#include "TFormTimerConvert.h"
#include "TFormTimerMain.h"
#include "TFormTimerTask.h"
#include "TTaskTrayIcon.h"
#include "TTimerProjectGrid.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Shows the widget and runs its pending events before the grab, so the picture holds the laid-out
// window. The widget stays shown afterwards, so a caller hides it when it is to go. A file that
// cannot be written is named on stderr and gives false, which main turns into exit code 1.
bool Save(QWidget& w, const QDir& out, const char* name) {
    w.show();
    QApplication::processEvents();
    const QString file = out.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (w.grab().save(file))
        return true;
    std::fprintf(stderr, "%s: 書き込めません\n", qPrintable(file));
    return false;
}

// A time of day as a fraction of a day, in minutes of 1440: Time(9, 0) is 540 / 1440 = 0.375.
TDateTime Time(int h, int m) {
    return TDateTime((h * 60 + m) / 1440.0);
}

// The main window that pictures its run window each time a run lets window messages run; the last
// picture shows the run's rows.
class TPicturingTimerMain : public TFormTimerMain {
public:
    TPicturingTimerMain(const QDir& out)
        : TFormTimerMain(std::make_unique<TFormTimerMainDialogs>(), std::make_unique<TTaskTrayIcon>()),
          FOut(out) {}
    void ProcessMessages() override {
        TFormTimerMain::ProcessMessages();
        // With no run window on show, Pictured keeps its value. Save runs events through
        // QApplication and not through this method, so the override does not call itself.
        if (auto* run = findChild<TFormTimerConvert*>(); run && run->isVisible())
            Pictured = Save(*run, FOut, "TFormTimerConvert");
    }
    // Result of the latest picture only: a later one that fails sets it back to false. It is also
    // false when no run window came up, which main treats as a failure.
    bool Pictured = false;

private:
    QDir FOut;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "使い方: keltratimer_screenshots <フォルダ>\n");
        return 2;
    }
    // The user's settings stay untouched.
    QTemporaryDir config;
    // Must come before the form is made, because the settings path is worked out when the settings
    // object is built. The folder goes when config is destroyed, after the form, which is declared
    // later.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KeltraTimer"));
    Gui::SetProgram(QStringLiteral("KeltraTimer"), QStringLiteral("keltratimer"));
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString klx = QStringLiteral(KELTRA_EXAMPLES "/orders.KLX");
    const QString csv = QDir::home().filePath(QStringLiteral("orders.csv"));

    TPicturingTimerMain form(out);
    TTimerProject& project = form.Project();
    // The order hour, day, week, month matters: the loop over kinds below pairs row i with picture
    // name i.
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

    // A run of the example into a CSV file of our own.
    QTemporaryDir work;
    const TTimerProjectItem run(klx, QDir(work.path()).filePath(QStringLiteral("orders.csv")),
                                std::make_unique<TDayTask>(Time(9, 0), TDateTime::Now()), 1, 1);
    // This row is a local and not part of the project, so its temporary path does not show up in
    // the main window's grid.
    form.RunItem(run);
    if (!form.Pictured)
        return 1;

    // The item editor with each rule kind, filled from the row of that kind.
    const char* const kinds[] = {"TFormTimerTask-Hour", "TFormTimerTask-Day", "TFormTimerTask-Week",
                                 "TFormTimerTask-Month"};
    // The 4 stands for both the names in kinds and the rows added above; a new rule kind needs all
    // three changed.
    for (int i = 0; i < 4; ++i) {
        TFormTimerTask task(&form);
        task.LoadItem(*project.GetItems()[i]);
        if (!Save(task, out, kinds[i]))
            return 1;
    }

    form.Log().Add(QStringLiteral("2026/12/10 09:00:00 変換処理を開始しました。"));
    form.Log().AddError(QStringLiteral("(2/5) 添付ファイルを保存できません。"));
    form.Log().Add(QStringLiteral("2026/12/10 09:00:02 変換処理を終了しました。"));
    TFormLog log(&form);
    log.SetTimerLog(&form.Log());
    if (!Save(log, out, "TFormLog"))
        return 1;
    log.hide();

    TFormTimerConfig settings(&form, form.Config());
    auto* pages = settings.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    const char* const pageNames[] = {"TFormTimerConfig", "TFormTimerConfig-2", "TFormTimerConfig-3"};
    // pageNames has three entries, so the tab widget may hold at most three pages.
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        if (!Save(settings, out, pageNames[i]))
            return 1;
    }
    settings.hide();
    TFormTimerAbout about(&form);
    return Save(about, out, "TFormTimerAbout") ? 0 : 1;
}
