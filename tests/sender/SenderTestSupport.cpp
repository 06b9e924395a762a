#include "SenderTestSupport.h"

#include "Pop3TestServers.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");

QString MakeCertDir(const char* name) {
    static QTemporaryDir root;
    const QString dir = root.path() + QLatin1Char('/') + QLatin1String(name);
    if (QFile::exists(dir + QStringLiteral("/server.crt")))
        return dir;
    QDir().mkpath(dir);
    return MakeTestCertificates(dir) ? dir : QString();
}
} // namespace

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QString WriteJob(const QString& path, const QString& text) {
    QString crlf = text;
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

bool TSmtpTestServer::IsInstalled() {
    static const bool installed = [] {
        QProcess p;
        p.start(kPython, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    return installed;
}

TSmtpTestServer::TSmtpTestServer(const Options& o) {
    EnsureCoreApplication();
    if (!IsInstalled()) {
        error_ = QStringLiteral("python3-aiosmtpd is not installed");
        return;
    }
    QStringList args{QStringLiteral(KELTRA_SENDER_TESTS "/smtp_test_server.py"), QStringLiteral("--out"),
                     out_.path()};
    if (!o.certDir.isEmpty())
        args << QStringLiteral("--cert") << o.certDir + QStringLiteral("/server.crt")
             << QStringLiteral("--key") << o.certDir + QStringLiteral("/server.key");
    if (!o.user.isEmpty())
        args << QStringLiteral("--user") << o.user << QStringLiteral("--password") << o.password;
    if (o.authWithoutTls)
        args << QStringLiteral("--auth-without-tls");
    if (o.silent)
        args << QStringLiteral("--silent");
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // Dies with the test program, so no server outlives a crashed test.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_->start(kPython, args);
    QByteArray line;
    const QDeadlineTimer deadline(60000);
    while (!line.contains('\n') && !deadline.hasExpired() && process_->state() != QProcess::NotRunning) {
        process_->waitForReadyRead(200);
        line += process_->readAllStandardOutput();
    }
    if (line.startsWith("PORT "))
        port_ = line.mid(5).trimmed().toInt();
    else
        error_ =
            QStringLiteral("aiosmtpd did not start: ") + QString::fromUtf8(process_->readAllStandardError());
}

TSmtpTestServer::~TSmtpTestServer() {
    if (!process_)
        return;
    process_->closeWriteChannel(); // the server ends when its input does
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

int TSmtpTestServer::MessageCount() const {
    return int(QDir(out_.path()).entryList({QStringLiteral("*.json")}, QDir::Files).size());
}

QJsonObject TSmtpTestServer::Message(int n) const {
    const QString path = out_.path() + QStringLiteral("/%1.json").arg(n);
    // The server writes the summary right after it answered the mail.
    for (int i = 0; i < 100 && !QFile::exists(path); ++i)
        QThread::msleep(50);
    return QJsonDocument::fromJson(ReadAll(path)).object();
}

QByteArray TSmtpTestServer::Raw(int n) const {
    Message(n);
    return ReadAll(out_.path() + QStringLiteral("/%1.eml").arg(n));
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
