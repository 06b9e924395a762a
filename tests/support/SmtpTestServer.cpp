/*
 * Runs a Python mail server as a child process and reads back what it leaves in a temporary
 * folder. The constructor ends with either a port, taken from the child's first output line, or an
 * error text, so a test checks IsRunning before it connects. Message and Raw find a mail by its
 * number in that folder, which outlives the child because the destructor body ends the process
 * first.
 */
#include "SmtpTestServer.h"

#include "Pop3TestServers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");
} // namespace

// A file that can't be opened gives the same empty bytes as an empty one.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

bool TSmtpTestServer::IsInstalled() {
    // The static makes the import probe run once per test program; later calls reuse its answer.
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
    QStringList args{QStringLiteral(KELTRA_TEST_SUPPORT "/smtp_test_server.py"), QStringLiteral("--out"),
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
    // Output may come in pieces, so it is gathered up to a newline; the short waits let an early
    // exit or the deadline end the loop.
    while (!line.contains('\n') && !deadline.hasExpired() && process_->state() != QProcess::NotRunning) {
        process_->waitForReadyRead(200);
        line += process_->readAllStandardOutput();
    }
    // "PORT 2525\n" gives 2525; otherwise port_ stays 0 and IsRunning is false.
    if (line.startsWith("PORT "))
        port_ = line.mid(5).trimmed().toInt();
    else
        error_ =
            QStringLiteral("aiosmtpd did not start: ") + QString::fromUtf8(process_->readAllStandardError());
}

TSmtpTestServer::~TSmtpTestServer() {
    // Null when the constructor returned early because aiosmtpd is missing.
    if (!process_)
        return;
    process_->closeWriteChannel(); // the server ends when its input does
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

int TSmtpTestServer::MessageCount() const {
    // Doesn't wait, so a mail just answered may not be counted yet.
    return int(QDir(out_.path()).entryList({QStringLiteral("*.json")}, QDir::Files).size());
}

QJsonObject TSmtpTestServer::Message(int n) const {
    // Polls for up to about 5 seconds (100 times 50 ms); a summary that never comes gives an empty
    // object.
    const QString path = out_.path() + QStringLiteral("/%1.json").arg(n);
    // The server writes the summary right after it answered the mail.
    for (int i = 0; i < 100 && !QFile::exists(path); ++i)
        QThread::msleep(50);
    return QJsonDocument::fromJson(ReadAll(path)).object();
}

QByteArray TSmtpTestServer::Raw(int n) const {
    // Called for its wait alone; the result is dropped.
    Message(n);
    return ReadAll(out_.path() + QStringLiteral("/%1.eml").arg(n));
}
