// Starts the scheduler on a real X server with a schedule file, as the file manager would.
#include "../support/CoreLimit.h"
#include "../support/ProgramEnvironment.h"
#include "../support/TrayHost.h"
#include "../support/Xvfb.h"
#include "AnsiCodec.h"
#include "RunLock.h"
#include "TTimerProject.h"
#include "TimerTestSupport.h"

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>

namespace {

// A schedule (s.KPG in the folder) of one row that runs the project into the CSV every day, due ten
// seconds from now, and scheduler settings that start its timer: a row due before the program has
// started never comes due, and a loaded machine can take seconds to start it.
QString ScheduleDueSoon(TOrdersFolder& folder, const QString& project, const QString& csv) {
    const QDateTime due = QDateTime::currentDateTime().addSecs(10);
    const QTime t = due.time();
    const TDateTime time((t.hour() * 3600 + t.minute() * 60 + t.second()) / 86400.0);
    const TDateTime date(TDateTime::EncodeDate(due.date().year(), due.date().month(), due.date().day()));
    const QString schedule = folder.Path(QStringLiteral("s.KPG"));
    TTimerProject rows;
    rows.Add(std::make_unique<TTimerProjectItem>(project, csv, std::make_unique<TDayTask>(time, date), 1, 1));
    rows.SaveToFile(schedule);
    const QString settings = folder.Path(QStringLiteral("config/Orbanis/KeltraTimer"));
    QDir().mkpath(settings);
    WriteAll(settings + QStringLiteral("/KeltraTimer.ini"), "[MAIN]\r\nStartTimer=1\r\n");
    return schedule;
}

TEST(KeltratimerWindowTest, OpensTheGivenScheduleOnXAndClosesCleanly) {
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (!TXvfb::Installed() || xwininfo.isEmpty())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    const QString schedule = d.filePath(QStringLiteral("受注.KPG"));
    {
        TTimerProject project;
        project.Add(std::make_unique<TTimerProjectItem>(
            QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"), d.filePath(QStringLiteral("orders.csv")),
            std::make_unique<TWeekTask>(TDateTime(0.3125), std::set<int>{2, 6}), 0, 1));
        project.SaveToFile(schedule);
    }

    // The program runs in the background; the script waits for its window, lists the windows and
    // ends the program as a session end would.
    const QString script = QStringLiteral(R"(
"$KELTRATIMER" "$SCHEDULE" & pid=$!
i=0
while [ $i -lt 300 ] && ! xwininfo -root -tree | grep -q 'KPG'; do sleep 0.1; i=$((i+1)); done
xwininfo -root -tree > "$OUT/windows.txt"
kill -TERM $pid
wait $pid
echo $? > "$OUT/exit"
)");
    QProcessEnvironment env = ProgramEnvironment(dir.path());
    env.insert(QStringLiteral("KELTRATIMER"), QStringLiteral(KELTRATIMER));
    env.insert(QStringLiteral("SCHEDULE"), schedule);
    env.insert(QStringLiteral("OUT"), dir.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess run;
    run.setProcessEnvironment(x.On(env));
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    ASSERT_TRUE(run.waitForFinished(120000));

    EXPECT_TRUE(QString::fromUtf8(ReadAll(d.filePath(QStringLiteral("windows.txt"))))
                    .contains(QStringLiteral("\"KeltraTimer 受注.KPG\":")));
    EXPECT_EQ(ReadAll(d.filePath(QStringLiteral("exit"))).trimmed(), QByteArray("0"));
    // A clean close stores the schedule as the last file; the schedule itself is left as it was.
    // The settings file is in the system code page.
    EXPECT_TRUE(Platform::AnsiToUnicode(
                    ReadAll(d.filePath(QStringLiteral("config/Orbanis/KeltraTimer/KeltraTimer.ini"))))
                    .contains(QStringLiteral("LastFile=") + schedule));
}

// A row that comes due while an unattended run of keltramain holds the run lock waits for it: the two
// never convert the same mails. The test holds the lock as that run would.
TEST(KeltratimerWindowTest, ADueRowWaitsForTheRunLockOfAnUnattendedRun) {
    if (!TXvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    TOrdersFolder folder;
    const QString project = folder.Project(QStringLiteral("p"), [&](TSettingFile& p) {
        p.AfterTaskMoveMail = true;
        p.AfterTaskMoveType = 0;
        p.AfterTaskMoveDir = folder.Path(QStringLiteral("done"));
    });
    QDir().mkpath(folder.Path(QStringLiteral("done")));
    const QString csv = folder.Path(QStringLiteral("p.csv"));
    const QString schedule = ScheduleDueSoon(folder, project, csv);

    // The lock is held as a run from cron holds it, with no runtime or temporary folder, while the
    // scheduler runs in a desktop session that has both. TOrdersFolder pointed HOME at a folder of the
    // test's own, and the program gets the same.
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("TMPDIR");
    Platform::TRunLock unattended(Platform::UnattendedRunLockName());
    unattended.Lock();

    const QString script = QStringLiteral(R"(
"$KELTRATIMER" "$SCHEDULE" & pid=$!
while [ ! -e "$OUT/stop" ]; do sleep 0.2; done
kill -TERM $pid
wait $pid
)");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELTRATIMER"), QStringLiteral(KELTRATIMER));
    env.insert(QStringLiteral("SCHEDULE"), schedule);
    env.insert(QStringLiteral("OUT"), folder.Path(QString()));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QDir().mkpath(folder.Path(QStringLiteral("session")));
    QFile::setPermissions(folder.Path(QStringLiteral("session")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.Path(QStringLiteral("session")));
    env.insert(QStringLiteral("TMPDIR"), folder.Path(QStringLiteral("session")));
    QProcess run;
    run.setProcessEnvironment(x.On(env));
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    struct Stop {
        TOrdersFolder& folder;
        QProcess& run;
        ~Stop() {
            WriteAll(folder.Path(QStringLiteral("stop")), "");
            if (!run.waitForFinished(30000))
                run.kill();
        }
    } stop{folder, run};

    // The timer looks every ten seconds: twelve seconds after the row's time it has come due, and it
    // still waits.
    QThread::sleep(22);
    EXPECT_FALSE(QFileInfo::exists(csv));
    EXPECT_EQ(folder.Mails(QStringLiteral("p")).size(), 5);

    unattended.Unlock();
    // The CSV is written, then the after-task moves the mails.
    QElapsedTimer waited;
    waited.start();
    while ((!QFileInfo::exists(csv) || !folder.Mails(QStringLiteral("p")).isEmpty()) &&
           waited.elapsed() < 60000)
        QThread::msleep(200);
    EXPECT_TRUE(QFileInfo::exists(csv));
    EXPECT_TRUE(folder.Mails(QStringLiteral("p")).isEmpty());
    EXPECT_EQ(QDir(folder.Path(QStringLiteral("done"))).entryList(QDir::Files).size(), 5);
}

} // namespace

namespace {

// Scheduled runs hold the servers' passwords: a core file of the scheduler would too.
TEST(KeltratimerWindowTest, CoreDumpsAreOffWhileTheSchedulerRuns) {
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    if (core.rlim_max == 0)
        GTEST_SKIP() << "core dumps are off for the tests already";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    QProcessEnvironment env = ProgramEnvironment(dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setChildProcessModifier(AllowCoreDumps);
    p.start(QStringLiteral(KELTRATIMER), {});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_TRUE(WaitForNoCoreDumps(p.processId())) << SoftCoreLimit(p.processId()).toStdString();
    p.kill();
    p.waitForFinished();
}

// Without a display the scheduler says so and ends with 2, where Qt alone would abort.
TEST(KeltratimerWindowTest, WithoutADisplayItSaysSoAndEnds) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KELTRATIMER), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
              QStringLiteral("画面がないため、ウィンドウを開けません。keltratimer "
                             "は画面のあるデスクトップで起動してください。\n"));
}

// Started minimised with the tray switched on, the scheduler hides its window and shows its icon.
TEST(KeltratimerWindowTest, TheTrayIconIsDrawnWhileTheWindowsAreHiddenInTheTray) {
    if (const QString missing = TrayHostMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QSet<QRgb> colours = TrayColours(QStringLiteral(KELTRATIMER), {}, QStringLiteral("keltratimer"),
                                           QStringLiteral("Orbanis/KeltraTimer/KeltraTimer.ini"),
                                           "[MAIN]\r\nInTaskTray=1\r\nStartupMinimized=1\r\n");
    // The idle image's blue.
    EXPECT_TRUE(colours.contains(qRgb(0x1E, 0x6F, 0xC8))) << colours.size() << " colours";
}

} // namespace

namespace {

// A signal that comes while a scheduled run's after-task deletes the mails waits for the deletion
// to end: the CSV holds every mail and no mail is left, however the program then ends.
TEST(KeltratimerWindowTest, ASignalDuringAScheduledRunsAfterTaskLetsItFinish) {
    if (!TXvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    TOrdersFolder folder;
    const QString project = folder.Project(QStringLiteral("p"), [&](TSettingFile& p) {
        p.AfterTaskMoveMail = true;
        p.AfterTaskMoveType = 2; // delete
    });
    // Enough mails that the deletion takes a while.
    constexpr int kCopies = 2000;
    const QStringList examples = folder.Mails(QStringLiteral("p"));
    const QByteArray mail = ReadAll(folder.Path(QStringLiteral("mail-p/") + examples.first()));
    for (int i = 0; i < kCopies; ++i)
        WriteAll(folder.Path(QStringLiteral("mail-p/x%1.eml").arg(i, 5, 10, QLatin1Char('0'))), mail);
    QStringList watched;
    for (const QString& name :
         examples + QStringList{QStringLiteral("x00000.eml"), QStringLiteral("x01999.eml")})
        watched << folder.Path(QStringLiteral("mail-p/") + name);

    const QString csv = folder.Path(QStringLiteral("p.csv"));
    const QString schedule = ScheduleDueSoon(folder, project, csv);

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    run.setProcessEnvironment(x.On(env));
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QStringLiteral(KELTRATIMER), {schedule});
    struct Stop {
        QProcess& run;
        ~Stop() {
            if (run.state() != QProcess::NotRunning) {
                run.kill();
                run.waitForFinished(30000);
            }
        }
    } stop{run};

    const auto deleting = [&] {
        return std::any_of(watched.cbegin(), watched.cend(),
                           [](const QString& f) { return !QFile::exists(f); });
    };
    QElapsedTimer waited;
    waited.start();
    while (!deleting() && run.state() != QProcess::NotRunning && waited.elapsed() < 120000) {
    }
    ASSERT_TRUE(deleting()) << "the after-task never began";
    const int left = int(folder.Mails(QStringLiteral("p")).size());
    ::kill(pid_t(run.processId()), SIGINT);
    ASSERT_TRUE(run.waitForFinished(60000));
    ASSERT_GT(left, 0) << "the after-task was over before the signal";
    EXPECT_TRUE(folder.Mails(QStringLiteral("p")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(csv));
}

} // namespace
