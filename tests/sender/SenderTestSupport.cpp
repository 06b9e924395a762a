/*
 * Writes job files, makes the test certificates, records the calls made on a fake window and sets
 * up the Qt application for the test program. Certificate folders are built on first request and
 * shared by later tests. The recording view keeps its calls as text in order, together with the
 * visibility they lead to. The application is created before the first test runs, since windows
 * need it.
 */
#include "SenderTestSupport.h"

#include "Pop3TestServers.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
QString MakeCertDir(const char* name) {
    static QTemporaryDir root;
    const QString dir = root.path() + QLatin1Char('/') + QLatin1String(name);
    // server.crt marks a finished folder, so the certificates are made once per name.
    if (QFile::exists(dir + QStringLiteral("/server.crt")))
        return dir;
    QDir().mkpath(dir);
    return MakeTestCertificates(dir) ? dir : QString();
}
} // namespace

QString WriteJob(const QString& path, const QString& text) {
    QString crlf = text;
    // CR LF is folded to LF first; otherwise "\r\n" would turn into "\r\r\n".
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    WriteAll(path, "\xEF\xBB\xBF" + crlf.toUtf8());
    return path;
}

QString GoodCertDir() {
    return MakeCertDir("good");
}

QString OtherCertDir() {
    return MakeCertDir("other");
}

void TRecordingView::SetStatus(const QString& text) {
    statuses << text;
    if (onStatus)
        onStatus(text);
}

void TRecordingView::ShowNormal() {
    windowVisible = true;
    events << QStringLiteral("normal");
}

void TRecordingView::ShowInTray() {
    // Without a tray the window is shown instead, so it can't become unreachable.
    trayVisible = trayAvailable;
    windowVisible = !trayAvailable;
    events << QStringLiteral("tray");
}

void TRecordingView::ShowWindow() {
    windowVisible = true;
    events << QStringLiteral("show");
}

void TRecordingView::ShowBalloon(const QString& title, const QString& message) {
    events << QStringLiteral("balloon:") + title + QLatin1Char(':') + message;
}

namespace {
// The windows under test need a QApplication before anything makes a QCoreApplication.
class TApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they must outlive it.
        static int argc = 1;
        static char name[] = "sender_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
};
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);
} // namespace
