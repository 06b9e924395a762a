/*
 * Gives tests a POP3 server to talk to: a real dovecot run as a child process over a temporary
 * maildir, or a fake one inside the test program. The fake does its socket work on a thread of its
 * own, hands each command line to a handler and sends back what that returns. Handlers come from a
 * fixed list of messages or from TFakeMailbox, whose list the test and the server thread share
 * under a mutex and which deletes on QUIT. For TLS, certificates are made with openssl before
 * dovecot starts, and TTrustTestCa makes Qt accept a given CA while it lives.
 */
#include "Pop3TestServers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt keeps references to argc and argv, hence the statics. The application is not deleted and
// lives to the end of the process; a program that already has one keeps it.
void EnsureCoreApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "receive_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

namespace {

int FreePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString FindDovecot() {
    for (const QString& p : {QStringLiteral("/usr/sbin/dovecot"), QStringLiteral("/usr/local/sbin/dovecot")})
        if (QFile::exists(p))
            return p;
    return QStandardPaths::findExecutable(QStringLiteral("dovecot"));
}

// The message as RETR sends it: its lines dot-stuffed, then the closing dot.
QByteArray RetrAnswer(const QByteArray& message) {
    QByteArray answer = "+OK\r\n";
    // Splitting at LF leaves the CR on each line, so messages have to come with CR LF. A blank
    // line is then "\r" and is kept; the empty piece skipped is the one after the last LF.
    // "a\r\n\r\n.b\r\n" gives "+OK\r\na\r\n\r\n..b\r\n.\r\n".
    for (const QByteArray& line : message.split('\n')) {
        if (line.isEmpty())
            continue;
        answer += (line.startsWith('.') ? "." : "") + line + "\n";
    }
    return answer + ".\r\n";
}

} // namespace

// The order is fixed: the CA's key and certificate, the server's key and request, then the CA
// signs the request. The signing needs the files of both earlier steps, and && stops at the first
// one that fails.
bool MakeTestCertificates(const QString& dir) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return false;
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(openssl, args);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    auto path = [&](const char* name) { return dir + QLatin1Char('/') + QLatin1String(name); };
    const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
    WriteFile(path("ext.cnf"), "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                               "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    return run({"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", path("ca.key"), "-out",
                path("ca.crt"), "-days", "2", "-subj", "/CN=Keltra Test CA", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
           run({"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", path("server.key"), "-out",
                path("server.csr"), "-subj", "/CN=localhost"}) &&
           run({"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.crt"), "-CAkey", path("ca.key"),
                "-CAcreateserial", "-out", path("server.crt"), "-days", "2", "-extfile", path("ext.cnf")});
}

TDovecotServer::TDovecotServer() {
    EnsureCoreApplication();
    const QString dovecot = FindDovecot();
    if (dovecot.isEmpty()) {
        skipReason_ = QStringLiteral("dovecot is not installed (Debian package dovecot-pop3d)");
        return;
    }
    installed_ = true;
    if (!dir_.isValid() || !MakeTestCertificates(dir_.path())) {
        skipReason_ = QStringLiteral("openssl, a temporary folder or the test certificates are missing");
        return;
    }
    const bool root = ::geteuid() == 0;
    // As root dovecot refuses to give mail access to uid 0, so the mailbox belongs to nobody.
    mailUid_ = root ? 65534 : ::geteuid();
    mailGid_ = root ? 65534 : ::getegid();
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);

    QDir().mkpath(Path("run"));
    QDir().mkpath(Path("state"));
    for (const char* sub : {"cur", "new", "tmp"})
        QDir().mkpath(Path("mail/Maildir/") + QLatin1String(sub));
    for (const char* p : {"mail", "mail/Maildir", "mail/Maildir/cur", "mail/Maildir/new", "mail/Maildir/tmp"})
        if (::chown(QFile::encodeName(Path(QLatin1String(p))).constData(), mailUid_, mailGid_) != 0 && root)
            return;
    // The sixth field is the home folder. The configuration puts the mail at ~/Maildir, so this
    // leads dovecot to the mail/Maildir made above.
    WriteFile(Path("passwd"), QStringLiteral("%1:{PLAIN}%2:%3:%4::%5::\n")
                                  .arg(User(), Password())
                                  .arg(mailUid_)
                                  .arg(mailGid_)
                                  .arg(Path("mail"))
                                  .toUtf8());

    // Another test program may take a port between choosing it and dovecot binding it: then
    // dovecot exits, and it is started again on other ports.
    for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
        if (process_) {
            process_->kill();
            process_->waitForFinished(1000);
        }
        plainPort_ = FreePort();
        tlsPort_ = FreePort();
        QString users;
        if (!root) {
            // Without root dovecot cannot switch users: everything runs as the current one.
            const passwd* pw = ::getpwuid(::geteuid());
            const group* gr = ::getgrgid(::getegid());
            const QString me = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
            const QString mygroup = gr ? QString::fromLocal8Bit(gr->gr_name) : QString();
            users = QStringLiteral(
                        "default_login_user = %1\ndefault_internal_user = %1\ndefault_internal_group = %2\n")
                        .arg(me, mygroup);
        }
        // The first arg call fills %1 to %6 together, the next two %7 and %8; %u has no digit, so
        // it reaches dovecot as its own variable. A "<" before a path makes dovecot read the file.
        // The empty chroot lines matter without root, as an ordinary user may not call chroot.
        const QString conf =
            QStringLiteral(
                "base_dir = %1\nstate_dir = %2\nlog_path = %3\n"
                "protocols = pop3\nlisten = 127.0.0.1\n"
                "ssl = yes\nssl_cert = <%4\nssl_key = <%5\nssl_min_protocol = TLSv1.2\n"
                "disable_plaintext_auth = no\nauth_mechanisms = plain\nfirst_valid_uid = 1\n"
                "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%u %6\n}\n"
                "userdb {\n  driver = passwd-file\n  args = username_format=%u %6\n}\n"
                "mail_location = maildir:~/Maildir\n"
                "service pop3-login {\n  inet_listener pop3 {\n    port = %7\n  }\n"
                "  inet_listener pop3s {\n    port = %8\n    ssl = yes\n  }\n  chroot =\n}\n"
                "service anvil {\n  chroot =\n}\n"
                "service imap-login {\n  chroot =\n}\n")
                .arg(Path("run"), Path("state"), Path("dovecot.log"), Path("server.crt"), Path("server.key"),
                     Path("passwd"))
                .arg(plainPort_)
                .arg(tlsPort_) +
            users;
        WriteFile(Path("dovecot.conf"), conf.toUtf8());

        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::ForwardedChannels);
        // Dies with the test program, so no server outlives a crashed test.
        process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // -F keeps dovecot in the foreground, so the child process is dovecot itself: its state
        // tells whether it lives, and a signal to it reaches the server. The death signal above
        // goes out when the thread that started the child ends, so the server has to be made on a
        // thread that outlives it.
        process_->start(dovecot, {"-F", "-c", Path("dovecot.conf")});
        if (!process_->waitForStarted(10000)) {
            skipReason_ = QStringLiteral("dovecot did not start");
            return;
        }
        // Some 20 s or more on a loaded machine, as long as dovecot is alive.
        for (int i = 0; i < 400 && !running_ && process_->state() == QProcess::Running; ++i) {
            QTcpSocket a, b;
            a.connectToHost(QHostAddress::LocalHost, quint16(plainPort_));
            b.connectToHost(QHostAddress::LocalHost, quint16(tlsPort_));
            // Both ports must take a connection in the same round. A refusal comes at once, so 400
            // rounds with a pause of 50 ms make the 20 s. If dovecot exits earlier, the loop ends
            // with running_ false and the next attempt, if one is left, begins.
            running_ = a.waitForConnected(100) && b.waitForConnected(100);
            if (!running_)
                QThread::msleep(50);
        }
    }
    if (!running_) {
        QFile log(Path("dovecot.log"));
        log.open(QIODevice::ReadOnly);
        skipReason_ = QStringLiteral("dovecot did not answer: ") + QString::fromUtf8(log.readAll());
    }
}

TDovecotServer::~TDovecotServer() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        // SIGTERM first, so dovecot can end its own helper processes; SIGKILL only if 5 s are not
        // enough. The temporary folder is a member and goes only after this body, when dovecot has
        // been stopped.
        process_->terminate();
        if (!process_->waitForFinished(5000))
            process_->kill();
        process_->waitForFinished(1000);
    }
}

QList<QSslCertificate> TDovecotServer::CaCertificates() const {
    return QSslCertificate::fromPath(Path("ca.crt"));
}

void TDovecotServer::SetMessages(const QList<QByteArray>& messages) {
    for (const char* sub : {"cur", "new"}) {
        QDir d(Path("mail/Maildir/") + QLatin1String(sub));
        for (const QString& f : d.entryList(QDir::Files))
            d.remove(f);
    }
    // Dovecot keeps the order of the file names; its UIDL list would also remember removed mail.
    QFile::remove(Path("mail/Maildir/dovecot-uidlist"));
    QFile::remove(Path("mail/Maildir/dovecot.index"));
    QFile::remove(Path("mail/Maildir/dovecot.index.log"));
    QFile::remove(Path("mail/Maildir/dovecot.index.cache"));
    // Counts on over all calls and servers, so no name repeats. The time part grows with it:
    // 1700000000.M0P1, then 1700000001.M1P1, which keeps the order of the list.
    static int serial = 0;
    for (const QByteArray& m : messages) {
        const QString name =
            Path(QStringLiteral("mail/Maildir/new/%1.M%2P1.test").arg(1700000000 + serial).arg(serial));
        ++serial;
        WriteFile(name, m);
        [[maybe_unused]] int rc = ::chown(QFile::encodeName(name).constData(), mailUid_, mailGid_);
    }
}

int TDovecotServer::MessageCount() const {
    return int(QDir(Path("mail/Maildir/cur")).entryList(QDir::Files).size() +
               QDir(Path("mail/Maildir/new")).entryList(QDir::Files).size());
}

TTrustTestCa::TTrustTestCa(const QList<QSslCertificate>& ca) {
    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    previous_ = cfg.caCertificates();
    cfg.addCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(cfg);
}

// Only the CA list goes back; other default settings changed in the meantime stay. With two such
// objects the later one has to go first, or the wrong list is left at the end.
TTrustTestCa::~TTrustTestCa() {
    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    cfg.setCaCertificates(previous_);
    QSslConfiguration::setDefaultConfiguration(cfg);
}

TFakePop3Server::TFakePop3Server(Handler handler, QByteArray greeting)
    : handler_(std::move(handler)), greeting_(std::move(greeting)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

TFakePop3Server::~TFakePop3Server() {
    // An idle thread sees stop_ after one wait of at most 50 ms. The socket is closed only after
    // the join, since Serve still polls it until then.
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

TFakePop3Server::Handler TFakePop3Server::Mailbox(const QList<QByteArray>& messages) {
    // The list is captured by copy, so the handler does not depend on the caller's. It never
    // changes: DELE is answered with +OK, but the next connection sees every message again.
    return [messages](const QByteArray& command) -> QByteArray {
        const QList<QByteArray> items = command.split(' ');
        const int n = items.size() > 1 ? items[1].toInt() : 0;
        const bool known = n >= 1 && n <= messages.size();
        if (items[0] == "USER" || items[0] == "PASS" || items[0] == "QUIT")
            return "+OK\r\n";
        if (items[0] == "STAT") {
            qsizetype total = 0;
            for (const QByteArray& m : messages)
                total += m.size();
            return "+OK " + QByteArray::number(messages.size()) + ' ' + QByteArray::number(total) + "\r\n";
        }
        if (command == "UIDL") {
            QByteArray answer = "+OK\r\n";
            for (int i = 1; i <= messages.size(); ++i)
                answer += QByteArray::number(i) + " uid" + QByteArray::number(i) + "\r\n";
            return answer + ".\r\n";
        }
        if (!known)
            return "-ERR no such message\r\n";
        const QByteArray& message = messages[n - 1];
        if (items[0] == "LIST")
            return "+OK " + QByteArray::number(n) + ' ' + QByteArray::number(message.size()) + "\r\n";
        if (items[0] == "DELE")
            return "+OK\r\n";
        if (items[0] == "RETR")
            return RetrAnswer(message);
        return "-ERR unknown\r\n";
    };
}

TFakeMailbox::TFakeMailbox(const QList<QByteArray>& messages) {
    for (const QByteArray& m : messages)
        Add("uid" + QByteArray::number(messages_.size() + 1), m);
}

void TFakeMailbox::Add(const QByteArray& uidl, const QByteArray& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Added at the end, so the positions in marked_ stay right even in the middle of a session.
    messages_.append({uidl, message});
}

QList<QByteArray> TFakeMailbox::Uidls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    QList<QByteArray> uidls;
    for (const TMessage& m : messages_)
        uidls << m.Uidl;
    return uidls;
}

TFakePop3Server::Handler TFakeMailbox::Handler() {
    // Holds this, so the mailbox has to outlive the server that calls the handler. The lock covers
    // a whole command, because the calls come from the server's thread while the test may use Add
    // or Uidls.
    return [this](const QByteArray& command) -> QByteArray {
        std::lock_guard<std::mutex> lock(mutex_);
        const QList<QByteArray> items = command.split(' ');
        const int n = items.size() > 1 ? items[1].toInt() : 0;
        // Marks of a connection that broke off without QUIT are dropped here, so its deletions do
        // not happen.
        if (items[0] == "USER")
            marked_.clear(); // a new connection
        if (items[0] == "USER" || items[0] == "PASS")
            return "+OK\r\n";
        if (items[0] == "QUIT") {
            // Highest position first: with marks 0 and 2 in a list of three, removing 2 and then 0
            // leaves the middle one. From the front, 0 would shift the rest and 2 would be out of
            // range.
            std::sort(marked_.begin(), marked_.end(), std::greater<int>());
            for (int i : marked_)
                messages_.removeAt(i);
            marked_.clear();
            return "+OK\r\n";
        }
        if (items[0] == "STAT") {
            qsizetype total = 0;
            for (const TMessage& m : messages_)
                total += m.Bytes.size();
            return "+OK " + QByteArray::number(messages_.size()) + ' ' + QByteArray::number(total) + "\r\n";
        }
        if (command == "UIDL") {
            QByteArray answer = "+OK\r\n";
            for (int i = 0; i < messages_.size(); ++i)
                answer += QByteArray::number(i + 1) + ' ' + messages_[i].Uidl + "\r\n";
            return answer + ".\r\n";
        }
        if (n < 1 || n > messages_.size())
            return "-ERR no such message\r\n";
        const QByteArray& message = messages_[n - 1].Bytes;
        if (items[0] == "LIST")
            return "+OK " + QByteArray::number(n) + ' ' + QByteArray::number(message.size()) + "\r\n";
        // A message marked twice would take a neighbour along at QUIT, so each position is kept
        // once. Until then a marked message still shows in STAT and UIDL.
        if (items[0] == "DELE") {
            if (!marked_.contains(n - 1))
                marked_ << n - 1;
            return "+OK\r\n";
        }
        if (items[0] == "RETR")
            return RetrAnswer(message);
        return "-ERR unknown\r\n";
    };
}

QList<QByteArray> TFakePop3Server::Commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

void TFakePop3Server::Serve() {
    while (!stop_) {
        // One client at a time: others wait in the queue of the listening socket. The short wait
        // is what lets the thread notice stop_.
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        // A call may take only part of the bytes, so it is repeated for the rest. MSG_NOSIGNAL
        // turns a client that has gone into an error instead of a SIGPIPE, which would by default
        // end the test program.
        auto send = [fd](const QByteArray& b) {
            qsizetype done = 0;
            while (done < b.size()) {
                const ssize_t n = ::send(fd, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                done += n;
            }
            return true;
        };
        const auto trickle = [&](const QByteArray& bytes) {
            for (qsizetype i = 0; i < bytes.size() && !stop_; ++i) {
                if (!send(bytes.mid(i, 1)))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        };
        send(greeting_);
        // TCP does not keep lines together: "STAT\r\nLI" yields the command STAT and keeps "LI"
        // until the rest arrives.
        QByteArray pending;
        bool open = true;
        while (open && !stop_) {
            pollfd c{fd, POLLIN, 0};
            if (::poll(&c, 1, 50) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            pending.append(buf, n);
            qsizetype nl;
            while (open && (nl = pending.indexOf("\r\n")) >= 0) {
                const QByteArray command = pending.left(nl);
                pending.remove(0, nl + 2);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    commands_ << command;
                }
                const QByteArray answer = handler_(command);
                // This answer is not sent: the connection closes, and commands already waiting in
                // pending are not run.
                if (answer == "<close>")
                    open = false;
                else if (const qsizetype at = answer.indexOf("<trickle>"); at >= 0) {
                    send(answer.left(at));
                    trickle(answer.mid(at + 9));
                } else
                    send(answer);
            }
        }
        ::close(fd);
    }
}
