// Starts the main program on a real X server and looks for its window, as a user would see it.
#include "../support/TrayHost.h"
#include "../support/Xvfb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(KeltramainWindowTest, OpensTheProjectWindowOnXAndClosesCleanly) {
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

    // The program runs in the background; the script waits for its window, lists the windows and
    // ends the program as a session end would.
    const QString script = QStringLiteral(R"(
"$KELTRAMAIN" "$PROJECT" & pid=$!
i=0
while [ $i -lt 300 ] && ! xwininfo -root -tree | grep -q 'orders.KLX'; do sleep 0.1; i=$((i+1)); done
xwininfo -root -tree > "$OUT/windows.txt"
kill -TERM $pid
wait $pid
echo $? > "$OUT/exit"
)");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELTRAMAIN"), QStringLiteral(KELTRAMAIN));
    env.insert(QStringLiteral("PROJECT"), QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"));
    env.insert(QStringLiteral("OUT"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), d.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), dir.path());
    QProcess run;
    run.setProcessEnvironment(x.On(env));
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    ASSERT_TRUE(run.waitForFinished(120000));

    QFile windows(d.filePath(QStringLiteral("windows.txt")));
    ASSERT_TRUE(windows.open(QIODevice::ReadOnly));
    // The title as it stands, the application's name not appended once more.
    EXPECT_TRUE(QString::fromUtf8(windows.readAll())
                    .contains(QStringLiteral("\"Keltra メール自動データベース変換ソフト - orders.KLX\":")));
    QFile exit(d.filePath(QStringLiteral("exit")));
    ASSERT_TRUE(exit.open(QIODevice::ReadOnly));
    EXPECT_EQ(exit.readAll().trimmed(), QByteArray("0"));
    // A clean close stores the window's state.
    QFile settings(d.filePath(QStringLiteral("config/Orbanis/Keltra/Keltra.ini")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("LastParamFile=" KELTRA_EXAMPLES "/orders.KLX"));
}

} // namespace

namespace {

// "-a" with a display runs in the conversion window and ends as the headless run does.
TEST(KeltramainWindowTest, UnattendedRunOnXWritesTheHeadlessRunsCsvAndStatus) {
    if (!TXvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    d.mkpath(QStringLiteral("config"));
    d.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(d.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), d.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), dir.path());
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QString project = QStringLiteral(KELTRA_EXAMPLES "/orders.KLX");
    auto run = [&](bool onX, const QString& csv, const QStringList& extra) {
        QProcess p;
        p.setProcessEnvironment(onX ? x.On(env) : env);
        // The example reads its mails by a path relative to the repository's top folder.
        p.setWorkingDirectory(QStringLiteral(KELTRA_EXAMPLES "/.."));
        QStringList args{QStringLiteral("-a"), project,
                         d.filePath(csv),      QStringLiteral("0"),
                         QStringLiteral("0"),  QStringLiteral("1")};
        args += extra;
        p.start(QStringLiteral(KELTRAMAIN), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        QFile f(d.filePath(csv));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(csv);
        return std::make_pair(p.exitCode(), f.readAll());
    };
    const auto headless = run(false, QStringLiteral("headless.csv"), {});
    EXPECT_EQ(headless.first, 0);
    EXPECT_EQ(run(true, QStringLiteral("window.csv"), {}), headless);
    EXPECT_EQ(run(true, QStringLiteral("minimized.csv"), {QStringLiteral("/minimize")}), headless);
}

} // namespace

namespace {

// Minimised with the tray switched on, every window hides and the tray shows the program's icon.
TEST(KeltramainWindowTest, TheTrayIconIsDrawnWhileTheWindowsAreHiddenInTheTray) {
    if (const QString missing = TrayHostMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QSet<QRgb> colours =
        TrayColours(QStringLiteral(KELTRAMAIN), {QStringLiteral("/minimize")}, QStringLiteral("keltramain"),
                    QStringLiteral("Orbanis/Keltra/Keltra.ini"), "[INFO]\r\nInTaskTray=1\r\n");
    // The idle image's blue.
    EXPECT_TRUE(colours.contains(qRgb(0x1E, 0x6F, 0xC8))) << colours.size() << " colours";
}

} // namespace
