#pragma once
// POP3 servers for the tests: a real dovecot on loopback (plain and implicit TLS under a test CA),
// and a scripted fake for the answers dovecot will not give.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Creates the QCoreApplication the client's waits need (once per process).
void EnsureCoreApplication();

// Writes a test CA (ca.crt, ca.key) and a certificate for "localhost" signed by it (server.crt,
// server.key) into the folder. False when openssl is missing or fails.
bool MakeTestCertificates(const QString& dir);

class TDovecotServer {
public:
    // Starts dovecot in a private folder; IsRunning() false (with SkipReason()) when it cannot.
    TDovecotServer();
    ~TDovecotServer();

    bool IsRunning() const { return running_; }
    // False only when dovecot is not installed at all.
    bool IsInstalled() const { return installed_; }
    QString SkipReason() const { return skipReason_; }

    int PlainPort() const { return plainPort_; }
    int TlsPort() const { return tlsPort_; }
    QString User() const { return QStringLiteral("taro"); }
    QString Password() const { return QStringLiteral("s3cret-pw"); }
    // The test CA that signed the server's certificate (for "localhost" only).
    QList<QSslCertificate> CaCertificates() const;

    // Empties the mailbox and puts the messages in, in this order.
    void SetMessages(const QList<QByteArray>& messages);
    int MessageCount() const;

private:
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    QTemporaryDir dir_;
    bool running_ = false;
    bool installed_ = false;
    QString skipReason_;
    int plainPort_ = 0;
    int tlsPort_ = 0;
    std::unique_ptr<QProcess> process_;
    unsigned mailUid_ = 0;
    unsigned mailGid_ = 0;
};

// Trusts the test CA in the default TLS configuration for the scope.
class TTrustTestCa {
public:
    explicit TTrustTestCa(const QList<QSslCertificate>& ca);
    ~TTrustTestCa();

private:
    QList<QSslCertificate> previous_;
};

// A POP3 server on loopback that answers from a script, one connection at a time. The handler
// gets each command line (without CR LF) and returns the bytes to send; an empty answer sends
// nothing (the server stays silent); the special answer "<close>" closes the connection; an answer
// holding "<trickle>" sends the bytes before it at once and those after it one by one, one every
// 50 ms.
class TFakePop3Server {
public:
    using Handler = std::function<QByteArray(const QByteArray& command)>;
    // A mailbox of these messages (numbered from 1, UIDLs "uid1", "uid2", ...): USER, PASS, STAT,
    // UIDL, LIST, RETR, DELE and QUIT as a server answers them; deletions take no effect.
    static Handler Mailbox(const QList<QByteArray>& messages);
    explicit TFakePop3Server(Handler handler, QByteArray greeting = "+OK fake ready\r\n");
    ~TFakePop3Server();
    int Port() const { return port_; }
    QList<QByteArray> Commands() const;

private:
    void Serve();
    Handler handler_;
    QByteArray greeting_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    QList<QByteArray> commands_;
    std::thread thread_;
};

// A mailbox that lasts across connections, for runs that follow one another: DELE marks a message
// and only a QUIT the server answers removes it, as a real server does. The messages still there
// are numbered from 1 on each connection; their UIDLs are "uid1", "uid2", ... unless given.
class TFakeMailbox {
public:
    explicit TFakeMailbox(const QList<QByteArray>& messages);
    void Add(const QByteArray& uidl, const QByteArray& message);
    // Answers USER, PASS, STAT, UIDL, LIST, RETR, DELE and QUIT.
    TFakePop3Server::Handler Handler();
    QList<QByteArray> Uidls() const;

private:
    struct TMessage {
        QByteArray Uidl;
        QByteArray Bytes;
    };
    mutable std::mutex mutex_;
    QList<TMessage> messages_;
    QList<int> marked_;
};

// A test suite that shares one dovecot among its tests and fills the mailbox before each test;
// a test skips when dovecot is not installed and fails when an installed one does not start.
class TDovecotSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new TDovecotServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        EnsureCoreApplication();
        if (!server_->IsInstalled())
            GTEST_SKIP() << server_->SkipReason().toStdString();
        ASSERT_TRUE(server_->IsRunning()) << server_->SkipReason().toStdString();
        server_->SetMessages(Messages());
    }
    virtual QList<QByteArray> Messages() const = 0;

    static inline TDovecotServer* server_ = nullptr;
};
