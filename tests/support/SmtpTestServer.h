#pragma once
// An aiosmtpd server on loopback (Debian's python3-aiosmtpd, run by /usr/bin/python3) that writes
// every mail it takes into a folder, with what Python's email package reads from it; and the small
// file helpers its tests share.
#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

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
