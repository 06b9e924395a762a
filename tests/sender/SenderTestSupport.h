#pragma once
// What the sending program's tests share: an aiosmtpd server on loopback, a view that records what
// the send flow asks of its window, and small file helpers.
#include "TSendMailFlow.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);
// The job as the main program writes it: UTF-8 with a byte-order mark, lines ended by CR LF.
QString WriteJob(const QString& path, const QString& text);

// Test certificates made once per test program: "good" is signed by a CA the tests trust (ca.crt),
// "other" by a CA nobody trusts. Empty when openssl is missing.
QString GoodCertDir();
QString OtherCertDir();

class TSmtpTestServer {
public:
    struct Options {
        QString certDir;             // STARTTLS with this folder's server.crt and server.key
        QString user, password;      // AUTH LOGIN accepts these
        bool authWithoutTls = false; // AUTH offered on a plain connection too
        bool silent = false;         // the end of a mail is never answered
    };
    explicit TSmtpTestServer(const Options& options);
    TSmtpTestServer() : TSmtpTestServer(Options()) {}
    ~TSmtpTestServer();

    bool IsRunning() const { return port_ > 0; }
    // False only when Debian's python3-aiosmtpd is not installed.
    static bool IsInstalled();
    QString Error() const { return error_; }
    int Port() const { return port_; }

    int MessageCount() const;
    // What Python's email package read from the n-th mail (from 1), waiting a little for it.
    QJsonObject Message(int n) const;
    QByteArray Raw(int n) const;

private:
    QTemporaryDir out_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    QString error_;
};

// Skips the test when aiosmtpd is not installed, fails it when the server does not start.
#define REQUIRE_SMTP_SERVER(server)                                                                          \
    do {                                                                                                     \
        if (!TSmtpTestServer::IsInstalled())                                                                 \
            GTEST_SKIP() << "python3-aiosmtpd is not installed";                                             \
        ASSERT_TRUE((server).IsRunning()) << (server).Error().toStdString();                                 \
    } while (0)

class TRecordingView : public sender::ISendMailView {
public:
    void SetStatus(const QString& text) override;
    void SetProgress(int position) override { progress = position; }
    void ProcessMessages() override {}
    void ShowNormal() override;
    void ShowInTray() override;
    bool IsWindowVisible() const override { return windowVisible; }
    void ShowWindow() override;
    bool IsTrayIconVisible() const override { return trayVisible; }
    void ShowWarning(const QString& message) override { events << QStringLiteral("warning:") + message; }
    void ShowBalloon(const QString& title, const QString& message) override;
    void Wait(int msecs) override { events << QStringLiteral("wait:%1").arg(msecs); }

    QStringList statuses;
    QStringList events; // "normal", "tray", "show", "warning:<text>", "balloon:<title>:<text>", "wait:<ms>"
    int progress = 0;
    bool windowVisible = false;
    bool trayVisible = false;
    bool trayAvailable = true;
    std::function<void(const QString&)> onStatus;
};
