// Starts the main program on a real X server and looks for its window, as a user would see it.
#include "../support/ProgramEnvironment.h"
#include "../support/TrayHost.h"
#include "../support/Xvfb.h"
#include "SubjectProject.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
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
    QProcessEnvironment env = ProgramEnvironment(dir.path());
    env.insert(QStringLiteral("KELTRAMAIN"), QStringLiteral(KELTRAMAIN));
    env.insert(QStringLiteral("PROJECT"), QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"));
    env.insert(QStringLiteral("OUT"), dir.path());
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
    QProcessEnvironment env = ProgramEnvironment(dir.path());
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

// Another run holding the run lock, from the home folder the program is given.
const QString kHoldRunLock = QStringLiteral(R"(
mkdir -p "$HOME/.cache" && mkdir -p -m 700 "$HOME/.cache/keltra-run"
lock="$HOME/.cache/keltra-run/15D3E3B7-1C1A-436B-B484-EEC9BAAE6C28.lock"
flock --no-fork "$lock" sleep 120 & holder=$!
i=0; while [ $i -lt 100 ] && flock -n "$lock" true; do sleep 0.1; i=$((i+1)); done
)");

// Minimised with the tray switched on, every window hides and the tray shows the program's icon, also
// while an unattended run waits there for another run.
TEST(KeltramainWindowTest, TheTrayIconIsDrawnWhileTheWindowsAreHiddenInTheTray) {
    if (const QString missing = TrayHostMissing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("flock")).isEmpty())
        GTEST_SKIP() << "flock is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList waiting = {QStringLiteral("-a"), QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"),
                                 dir.filePath(QStringLiteral("out.csv")), QStringLiteral("0"), QStringLiteral("0"),
                                 QStringLiteral("1"), QStringLiteral("/minimize")};
    for (const QStringList& arguments : {QStringList{QStringLiteral("/minimize")}, waiting}) {
        const QSet<QRgb> colours =
            TrayColours(QStringLiteral(KELTRAMAIN), arguments, QStringLiteral("keltramain"),
                        QStringLiteral("Orbanis/Keltra/Keltra.ini"), "[INFO]\r\nInTaskTray=1\r\n",
                        arguments.size() > 1 ? kHoldRunLock : QString());
        // The idle image's blue.
        EXPECT_TRUE(colours.contains(qRgb(0x1E, 0x6F, 0xC8)))
            << colours.size() << " colours, " << arguments.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.csv"))));
}

// An unattended run on X that waits for another run's lock shows a painted box on the screen that
// says so, the main window behind it painted too; closing the box ends the program as an
// interrupted run, with nothing done.
TEST(KeltramainWindowTest, AnUnattendedRunWaitingOnXSaysSoAndEndsInterruptedWhenItsBoxIsClosed) {
    if (!TXvfb::Installed())
        GTEST_SKIP() << "Xvfb is not installed";
    for (const char* tool : {"xwininfo", "xwd", "flock"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    // Closes a window as a window manager's close button does: WM_DELETE_WINDOW through libX11.
    QFile close(d.filePath(QStringLiteral("close.py")));
    ASSERT_TRUE(close.open(QIODevice::WriteOnly));
    close.write(R"py(import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class Message(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", Message), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
window = int(sys.argv[1], 16)
e = Event()
e.xclient.type = 33
e.xclient.window = window
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, window, 0, 0, ctypes.byref(e))
x.XFlush(d)
)py");
    close.close();
    const QString script = kHoldRunLock + QStringLiteral(R"sh(
"$KELTRAMAIN" "$@" 2> "$OUT/stderr" & pid=$!
i=0
while [ $i -lt 300 ] && ! xwininfo -root -tree | grep -qF "$BOX"; do sleep 0.1; i=$((i+1)); done
sleep 1
xwininfo -root -tree > "$OUT/windows.txt"
box=$(grep -F "$BOX" "$OUT/windows.txt" | awk '{print $1}' | head -n 1)
main=$(grep -F "$MAIN" "$OUT/windows.txt" | awk '{print $1}' | head -n 1)
xwd -id "$box" -silent > "$OUT/box.xwd"
xwd -id "$main" -silent > "$OUT/main.xwd"
/usr/bin/python3 "$OUT/close.py" "$box"
i=0; while [ $i -lt 300 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i+1)); done
if kill -0 $pid 2>/dev/null; then kill -KILL $pid; wait $pid; echo hung; else wait $pid; echo $?; fi > "$OUT/exit"
kill $holder
)sh");
    QProcessEnvironment env = ProgramEnvironment(dir.path());
    env.insert(QStringLiteral("KELTRAMAIN"), QStringLiteral(KELTRAMAIN));
    env.insert(QStringLiteral("OUT"), dir.path());
    const QString title = QStringLiteral("Keltra メール自動データベース変換ソフト");
    env.insert(QStringLiteral("BOX"), QLatin1Char('"') + title + QStringLiteral("\":"));
    env.insert(QStringLiteral("MAIN"), QLatin1Char('"') + title + QStringLiteral(" - (無題)\":"));
    QProcess run;
    run.setProcessEnvironment(x.On(env));
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString csv = d.filePath(QStringLiteral("out.csv"));
    run.start(QStringLiteral("sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), QStringLiteral("-a"),
                                     QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"), csv, QStringLiteral("0"),
                                     QStringLiteral("0"), QStringLiteral("1")});
    ASSERT_TRUE(run.waitForFinished(120000));

    const auto read = [&d](const char* name) {
        QFile f(d.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_EQ(read("exit").trimmed(), QStringLiteral("130"));
    EXPECT_TRUE(read("stderr").contains(QStringLiteral("ほかの自動実行が終わるのを待っています。")));
    EXPECT_FALSE(QFile::exists(csv));
    // Both windows whole on the screen and painted: more than the one colour of an empty frame.
    const QString windows = read("windows.txt");
    for (const auto& [name, shot] : {std::pair{title, "box.xwd"}, std::pair{title + QStringLiteral(" - (無題)"), "main.xwd"}}) {
        const QRegularExpressionMatch at =
            QRegularExpression(QStringLiteral("\"") + QRegularExpression::escape(name) +
                               QStringLiteral("\":.*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s"))
                .match(windows);
        ASSERT_TRUE(at.hasMatch()) << name.toStdString() << "\n" << windows.toStdString();
        const QRect where(at.captured(3).toInt(), at.captured(4).toInt(), at.captured(1).toInt(),
                          at.captured(2).toInt());
        EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(where)) << name.toStdString();
        const QImage image = ReadXwd(d.filePath(QLatin1String(shot)));
        ASSERT_EQ(image.size(), where.size()) << name.toStdString();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << name.toStdString();
    }
}

} // namespace

namespace {

// Runs the program on X in the background, waits until xwininfo lists a window whose line holds
// the text, sends SIGTERM and gives the program 30 seconds to end: its status, "hung" when it did
// not end ("none" when the window never came).
QString TerminateOnceShown(const TXvfb& x, const QTemporaryDir& dir, const QStringList& args,
                           const QString& window) {
    const QString script = QStringLiteral(R"(
"$KELTRAMAIN" "$@" & pid=$!
i=0
while [ $i -lt 600 ] && ! xwininfo -root -tree | grep -qF "$WINDOW"; do sleep 0.05; i=$((i+1)); done
[ $i -lt 600 ] || { kill -KILL $pid; echo none; exit; }
kill -TERM $pid
i=0
while [ $i -lt 300 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i+1)); done
if kill -0 $pid 2>/dev/null; then kill -KILL $pid; wait $pid; echo hung; else wait $pid; echo $?; fi
)");
    QProcessEnvironment env = ProgramEnvironment(dir.path());
    env.insert(QStringLiteral("KELTRAMAIN"), QStringLiteral(KELTRAMAIN));
    env.insert(QStringLiteral("WINDOW"), window);
    env.insert(QStringLiteral("KELTRA_CREDENTIAL_STORE"), QStringLiteral("file"));
    QProcess run;
    run.setProcessEnvironment(x.On(env));
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + args);
    EXPECT_TRUE(run.waitForFinished(180000));
    return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
}

// SIGTERM before the CSV is complete stops an unattended run on X as it stops one without a
// display: by the signal (143), with no CSV and the mails where they were.
TEST(KeltramainWindowTest, AnUnattendedRunOnXStoppedBeforeItsSaveEndsBySigterm) {
    if (!TXvfb::Installed() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir d(dir.path());
    // Enough mails that the run is still converting when the signal comes.
    constexpr int kMails = 4000;
    const auto makeMails = [&] {
        d.mkpath(QStringLiteral("mail"));
        for (int i = 0; i < kMails; ++i) {
            QFile mail(d.filePath(QStringLiteral("mail/%1.eml").arg(i)));
            if (!mail.open(QIODevice::WriteOnly))
                return false;
            mail.write("From: shop@example.jp\r\nSubject: order " + QByteArray::number(i) +
                       "\r\n\r\nbody\r\n");
        }
        return true;
    };
    QFile project(d.filePath(QStringLiteral("slow.KLX")));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write(SubjectProject(0, d.filePath("mail")) +
                  "[AFTER_TASK]\r\nAFTER_TASK_MOVE_MAIL=1\r\nAFTER_TASK_MOVE_TYPE=2\r\n");
    project.close();
    const QString csv = d.filePath(QStringLiteral("out.csv"));
    QString status;
    // On a starved machine the window may be seen only when the run is all but over; a run that
    // had saved and finished by then is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QFile::remove(csv);
        ASSERT_TRUE(makeMails());
        status = TerminateOnceShown(x, dir, {"-a", project.fileName(), csv, "0", "0", "1"},
                                    QStringLiteral("slow.KLX"));
        if (!(status == QStringLiteral("0") && QFile::exists(csv)))
            break;
    }
    EXPECT_EQ(status, QStringLiteral("143"));
    EXPECT_FALSE(QFile::exists(csv));
    EXPECT_EQ(d.entryList(QDir::Files | QDir::Hidden), QStringList{"slow.KLX"});
    EXPECT_EQ(QDir(d.filePath("mail")).entryList(QDir::Files).size(), kMails);
}

// At the end of a session nobody answers a box: SIGTERM ends the program all the same.
TEST(KeltramainWindowTest, SigtermEndsTheProgramWhileABoxIsShown) {
    if (!TXvfb::Installed() || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    const TXvfb x;
    ASSERT_FALSE(x.Display().isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A receive that fails (nothing listens on port 1) asks in a box over the receive window whether
    // to try again.
    const QDir d(dir.path());
    d.mkpath(QStringLiteral("mail"));
    QFile project(d.filePath(QStringLiteral("pop3.KLX")));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write(SubjectProject(0, d.filePath("mail")) +
                  "[POP3]\r\nName=POP3\r\nHost=127.0.0.1\r\nUsername=u\r\nPort=1\r\nEnabled=1\r\nSAVE_DIR=" +
                  QFile::encodeName(d.filePath("mail")) + "\r\n");
    project.close();
    const QString status = TerminateOnceShown(
        x, dir, {"-a", project.fileName(), d.filePath(QStringLiteral("out.csv")), "0", "0", "1"},
        QStringLiteral("\"Keltra メール自動データベース変換ソフト\":"));
    EXPECT_EQ(status, QStringLiteral("143"));
}

} // namespace
