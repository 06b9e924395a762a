// Starts the scheduler on a real X server with a schedule file, as the file manager would.
#include "../support/Xvfb.h"
#include "AnsiCodec.h"
#include "TTimerProject.h"
#include "TimerTestSupport.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

TEST(KeltratimerWindowTest, OpensTheGivenScheduleOnXAndClosesCleanly) {
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (!TXvfb::Installed() || xwininfo.isEmpty())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    d.mkpath(QStringLiteral("config"));
    d.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(d.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELTRATIMER"), QStringLiteral(KELTRATIMER));
    env.insert(QStringLiteral("SCHEDULE"), schedule);
    env.insert(QStringLiteral("OUT"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), d.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess run;
    run.setProcessEnvironment(x.On(env));
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    ASSERT_TRUE(run.waitForFinished(120000));

    EXPECT_TRUE(QString::fromUtf8(ReadAll(d.filePath(QStringLiteral("windows.txt"))))
                    .contains(QStringLiteral("KeltraTimer 受注.KPG")));
    EXPECT_EQ(ReadAll(d.filePath(QStringLiteral("exit"))).trimmed(), QByteArray("0"));
    // A clean close stores the schedule as the last file; the schedule itself is left as it was.
    // The settings file is in the system code page.
    EXPECT_TRUE(Platform::AnsiToUnicode(
                    ReadAll(d.filePath(QStringLiteral("config/Orbanis/KeltraTimer/KeltraTimer.ini"))))
                    .contains(QStringLiteral("LastFile=") + schedule));
}

} // namespace

namespace {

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

} // namespace
