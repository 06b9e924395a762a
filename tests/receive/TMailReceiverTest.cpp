/*
 * Runs TMailReceiver and its POP3 client through whole sessions and checks both what the caller
 * gets and what the server was told. One fixture talks to a Dovecot server filled with known
 * messages, the other to a scripted server whose function turns each command into the bytes of its
 * reply. A session runs Connect with login, CheckMessages for the count, then listing, retrieval
 * or deletion, and Disconnect, whose QUIT makes deletions final. A refused UIDL, RETR or DELE
 * comes back as false, while a failed login or a broken conversation throws EPop3Error.
 */
#include "TMailReceiver.h"
#include "Pop3TestServers.h"
#include "ServerBytes.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Messages that show whether RETR is byte-exact: dot-stuffing both ways, 8-bit bytes, a long line.
QList<QByteArray> SampleMessages() {
    // On the wire a line that begins with a dot gets one more: ".leading dot" travels as
    // "..leading dot" and the lone "." as "..". A reader that kept the extra dot, or took the lone
    // one for the end, would fail the comparison.
    QByteArray tricky = "From: a@example.jp\r\nTo: b@example.jp\r\nSubject: dots\r\n\r\n"
                        ".leading dot\r\n..two dots\r\n.\r\n"
                        "\x82\xa0\x82\xa2 Shift_JIS bytes \xff\xfe\x80\r\n";
    tricky += QByteArray(100000, 'x') + "\r\nend\r\n";
    // Order and count matter: ReceiveAll expects three messages numbered in this order, and the
    // deletion test expects index 1 to survive when messages 1 and 3 go.
    return {QByteArray("From: a@example.jp\r\nSubject: one\r\n\r\nbody one\r\n"), tricky,
            QByteArray("From: c@example.jp\r\nSubject: three\r\n\r\nbody three\r\n")};
}

class DovecotTest : public TDovecotSuite {
protected:
    QList<QByteArray> Messages() const override { return SampleMessages(); }

    // The port follows the tls flag. Deletion is off here, so a test that deletes has to set
    // DeleteMail itself.
    TPop3Config Account(bool tls, const QString& host = QStringLiteral("localhost")) const {
        return TPop3Config(QStringLiteral("POP3"), host, server_->User(), server_->Password(),
                           tls ? server_->TlsPort() : server_->PlainPort(), tls, true, false);
    }

    // Attaches a protocol log and checks afterwards that the password never shows in it.
    void Log(TMailReceiver& r) {
        r.Client().SetOnSent([this](const QString& l) { log_ << "S " + l; });
        r.Client().SetOnReceived([this](const QString& l) { log_ << "R " + l; });
        r.Client().SetOnStatus([this](const QString& l) { log_ << "I " + l; });
    }
    // GoogleTest calls TearDown even after a failed ASSERT, so logged sessions that were cut short
    // are searched too.
    void TearDown() override {
        for (const QString& line : std::as_const(log_))
            EXPECT_FALSE(line.contains(server_->Password())) << line.toStdString();
    }

    QStringList log_;
};

void ReceiveAll(TMailReceiver& r) {
    r.Connect();
    ASSERT_EQ(r.CheckMessages(), 3);
    QStringList lines;
    ASSERT_TRUE(r.GetUidl(lines));
    const std::vector<TUidlEntry> entries = ParseUidlList(lines);
    ASSERT_EQ(entries.size(), 3u);
    const QList<QByteArray> expected = SampleMessages();
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Number, int(i) + 1);
        EXPECT_FALSE(entries[i].Uidl.isEmpty());
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        ASSERT_TRUE(r.RetrieveRaw(entries[i].Number, stream));
        EXPECT_EQ(stream.data(), expected[int(i)]) << "message " << i + 1;
    }
}

TEST_F(DovecotTest, PlainSessionReceivesEveryMessageByteExact) {
    TMailReceiver r(Account(false));
    Log(r);
    ReceiveAll(r);
    r.Disconnect();
    // The masked line must be there: with an empty log the password search in TearDown would pass
    // without proving anything.
    EXPECT_TRUE(log_.contains(QStringLiteral("S PASS ****")));
    EXPECT_TRUE(log_.contains(QStringLiteral("S STAT")));
    EXPECT_TRUE(log_.contains(QStringLiteral("S QUIT")));
}

TEST_F(DovecotTest, ImplicitTlsUnderTrustedCaOnAWorkerThread) {
    TTrustTestCa trust(server_->CaCertificates());
    // The receive worker drives the client from its own thread.
    std::unique_ptr<QThread> worker(QThread::create([this] {
        // Built inside the thread function, since Qt sockets must be used in the thread they
        // belong to.
        TMailReceiver r(Account(true));
        Log(r);
        ReceiveAll(r);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
}

TEST_F(DovecotTest, CertificateNotTrustedOrForAnotherNameIsRefused) {
    {
        TMailReceiver r(Account(true));
        Log(r);
        try {
            r.Connect();
            FAIL() << "an untrusted certificate was accepted";
        } catch (const EPop3Error& e) {
            // The Japanese word for certificate must appear, so a failure for another reason, such
            // as a closed port, does not count.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8("証明書"))) << e.what();
        }
    }
    // With the issuer now trusted, the host name is what is left to refuse.
    TTrustTestCa trust(server_->CaCertificates());
    TMailReceiver r(Account(true, QStringLiteral("127.0.0.1"))); // the certificate names localhost only
    EXPECT_THROW(r.Connect(), EPop3Error);
    // No USER or PASS went out before the server was verified.
    for (const QString& line : std::as_const(log_))
        EXPECT_FALSE(line.startsWith(QStringLiteral("S "))) << line.toStdString();
}

TEST_F(DovecotTest, WrongPasswordIsRefused) {
    TPop3Config account = Account(false);
    account.Password = QStringLiteral("wrong");
    TMailReceiver r(account);
    try {
        r.Connect();
        FAIL() << "logged in with a wrong password";
    } catch (const EPop3Error& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8("ログイン"))) << e.what();
    }
    EXPECT_FALSE(r.Client().Connected());
}

TEST_F(DovecotTest, DeletionTakesEffectOnlyAfterQuit) {
    TPop3Config account = Account(false);
    // Needed, because Delete reports success without sending anything while DeleteMail is off.
    account.DeleteMail = true;
    {
        TMailReceiver r(account);
        r.Connect();
        ASSERT_TRUE(r.Delete({1, 3}));
        // DELE merely marks messages, so the mailbox still holds three while the session is open.
        EXPECT_EQ(server_->MessageCount(), 3);
        r.Disconnect();
    }
    EXPECT_EQ(server_->MessageCount(), 1);
    TMailReceiver again(account);
    again.Connect();
    EXPECT_EQ(again.CheckMessages(), 1);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // Numbers are given anew in each session: the former message 2 is now number 1, and its bytes
    // are SampleMessages()[1].
    ASSERT_TRUE(again.RetrieveRaw(1, stream));
    EXPECT_EQ(stream.data(), SampleMessages()[1]);
}

TEST_F(DovecotTest, BrokenConnectionDeletesNothing) {
    TPop3Config account = Account(false);
    account.DeleteMail = true;
    {
        TMailReceiver r(account);
        r.Connect();
        ASSERT_TRUE(r.Delete({1, 2, 3}));
        // Ends the session without QUIT, so the server drops its three deletion marks.
        r.Abort();
        EXPECT_THROW(r.CheckMessages(), EPop3Error);
    }
    // Counted once the receiver is destroyed, so a QUIT sent from its destructor would show as
    // well.
    EXPECT_EQ(server_->MessageCount(), 3);
}

TEST_F(DovecotTest, RetrOfMissingMessageIsFalse) {
    TMailReceiver r(Account(false));
    r.Connect();
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    EXPECT_FALSE(r.RetrieveRaw(9, stream));
    EXPECT_TRUE(stream.data().isEmpty());
    EXPECT_EQ(r.CheckMessages(), 3); // the conversation goes on
}

// --- scripted server ---------------------------------------------------------------------------

QByteArray Answer(const QByteArray& command) {
    // Default replies for the scripts. USER and PASS match by prefix since an argument follows,
    // and whatever name or password comes is accepted.
    if (command.startsWith("USER") || command.startsWith("PASS") || command == "QUIT")
        return "+OK\r\n";
    if (command == "STAT")
        return "+OK 3 300\r\n";
    // Other commands are refused, so a test that needs LIST, RETR, UIDL or DELE to succeed must
    // answer it before falling back to Answer.
    return "-ERR unknown\r\n";
}

TPop3Config FakeAccount(const TFakePop3Server& s, bool deleteMail = true) {
    return TPop3Config(QStringLiteral("POP3"), QStringLiteral("127.0.0.1"), QStringLiteral("user"),
                       QStringLiteral("pw"), s.Port(), false, true, deleteMail);
}

class FakeServerTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureCoreApplication(); }
};

TEST_F(FakeServerTest, RefusedDeleIsRetriedInThreePassesOnly) {
    TFakePop3Server s([](const QByteArray& c) -> QByteArray {
        if (c == "DELE 2")
            return "-ERR locked\r\n";
        return c.startsWith("DELE") ? "+OK\r\n" : Answer(c);
    });
    TMailReceiver r(FakeAccount(s));
    r.Connect();
    // The numbers go out sorted. Pass one sends 1, 2 and 3 and gets 2 refused; passes two and
    // three send 2 alone; then Delete gives up with false.
    EXPECT_FALSE(r.Delete({3, 1, 2}));
    r.Disconnect();
    QList<QByteArray> deles;
    for (const QByteArray& c : s.Commands())
        if (c.startsWith("DELE"))
            deles << c;
    EXPECT_EQ(deles, (QList<QByteArray>{"DELE 1", "DELE 2", "DELE 3", "DELE 2", "DELE 2"}));
}

TEST_F(FakeServerTest, DeleteSendsNothingWhenOffOrEmpty) {
    // One server takes both sessions. Answer refuses DELE, so one sent by mistake would also make
    // Delete return false.
    TFakePop3Server s(Answer);
    {
        TMailReceiver off(FakeAccount(s, false));
        off.Connect();
        EXPECT_TRUE(off.Delete({1, 2}));
    }
    {
        TMailReceiver on(FakeAccount(s, true));
        on.Connect();
        EXPECT_TRUE(on.Delete({}));
    }
    for (const QByteArray& c : s.Commands())
        EXPECT_FALSE(c.startsWith("DELE")) << c.constData();
}

TEST_F(FakeServerTest, ConnectionsDoNotReadTheTrustStoreEachTime) {
    // SSL_CERT_FILE adds a file of certificates to the system's store: hundreds of certificates,
    // about a second to read, so they are read once per process and not for every connection.
    const QString bundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    if (!QFile::exists(bundle))
        GTEST_SKIP() << "no system certificate bundle";
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so the end of the test can restore either state.
    const QByteArray saved = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", QFile::encodeName(bundle));
    TFakePop3Server s(Answer);
    auto connectOnce = [&] {
        TPop3Client c;
        c.SetHost(QStringLiteral("127.0.0.1"));
        c.SetPort(s.Port());
        c.SetAutoLogin(false);
        c.Connect();
        c.Disconnect();
    };
    connectOnce();
    QElapsedTimer t;
    t.start();
    // 400 ms for ten connections is 40 ms each; at 100 ms for a read of the store every time they
    // would need 1000 ms.
    for (int i = 0; i < 10; ++i)
        connectOnce();
    // Read each time, they took more than 100 ms a connection, and over a second under the sanitizers.
    EXPECT_LT(t.elapsed(), 400);
    if (saved.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", saved);
}

TEST_F(FakeServerTest, SilentServerFailsWithinReadTimeout) {
    // USER is accepted and every other command gets an empty reply, so Connect hangs at PASS.
    TFakePop3Server s(
        [](const QByteArray& c) -> QByteArray { return c.startsWith("USER") ? "+OK\r\n" : ""; });
    TMailReceiver r(FakeAccount(s));
    r.Client().SetReadTimeout(400);
    QElapsedTimer t;
    t.start();
    try {
        r.Connect();
        FAIL() << "no answer was accepted";
    } catch (const EPop3Error& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8("応答がありません"))) << e.what();
    }
    // The lower bound, a little under the 400 ms timeout, proves that the client really waited;
    // the upper one leaves room for a slow machine.
    EXPECT_GE(t.elapsed(), 350);
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(FakeServerTest, AbortFromAnotherThreadEndsTheWaitAtOnce) {
    TFakePop3Server s([](const QByteArray& c) -> QByteArray { return c == "STAT" ? "" : Answer(c); });
    TMailReceiver r(FakeAccount(s));
    r.Connect();
    std::thread canceller([&r] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        r.Abort();
    });
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(r.CheckMessages(), EPop3Error);
    canceller.join();
    EXPECT_LT(t.elapsed(), 3000); // the read timeout is 60 s
    r.Disconnect();
    EXPECT_FALSE(s.Commands().contains("QUIT")); // an aborted session commits no deletion
}

TEST_F(FakeServerTest, HostileAnswersAreBounded) {
    struct Case {
        const char* name;
        QByteArray retr; // the answer to RETR 1
        qint64 maxMessage;
        bool ok;
    };
    // 5000 bytes exceed the cap of 4000. In the endless case no line break follows, so a client
    // that measured whole lines alone would not notice the excess.
    const QByteArray big(5000, 'a');
    const std::vector<Case> cases = {
        {"refused", "-ERR no such message\r\n", 1 << 20, false},
        {"bigger than the cap", "+OK\r\n" + big + "\r\n.\r\n", 4000, false},
        {"endless line", "+OK\r\n" + big, 4000, false},
        {"bare LF kept as sent", "+OK\r\nline\n..dot\n.\n", 1 << 20, true},
    };
    for (const Case& c : cases) {
        TFakePop3Server s([&c](const QByteArray& cmd) -> QByteArray {
            if (cmd == "RETR 1")
                return c.retr;
            return Answer(cmd);
        });
        TMailReceiver r(FakeAccount(s));
        r.Client().SetMaxMessageSize(c.maxMessage);
        r.Client().SetReadTimeout(500);
        r.Connect();
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        if (c.retr.startsWith("-ERR")) {
            EXPECT_FALSE(r.RetrieveRaw(1, stream)) << c.name;
            EXPECT_TRUE(stream.data().isEmpty()) << c.name;
        } else if (c.ok) {
            EXPECT_TRUE(r.RetrieveRaw(1, stream)) << c.name;
            // The bare LF stays, "..dot" loses its stuffed dot, and "." with a bare LF ends the
            // message.
            EXPECT_EQ(stream.data(), QByteArray("line\n.dot\n")) << c.name;
        } else {
            EXPECT_THROW(r.RetrieveRaw(1, stream), EPop3Error) << c.name;
        }
    }
}

TEST_F(FakeServerTest, TricklingServerIsCutOffByTheAnswersDeadline) {
    // One byte every 50 ms: a wait that restarted with each byte would never end, and a size the
    // server merely announces must not buy it hours.
    struct Case {
        const char* name;
        QByteArray command;   // the one that trickles (RETR 1: its message, after the status line)
        QByteArray body;      // RETR 1's message
        qint64 rate;          // floor rate, bytes per second
        QByteArray announced; // the size LIST and RETR's reply claim; empty: the true size, in LIST
        const char* failure;  // expected in the message; null: received whole
    };
    // longBody has 17 + 200 + 2 = 219 bytes. At 1000 bytes per second that is 0.219 s, and the
    // read timeout of 0.4 s added gives the 0.619 s in the expected message. At 50 ms a byte it
    // would need about 11 s.
    const QByteArray longBody = "Subject: slow\r\n\r\n" + QByteArray(200, 'x') + "\r\n";
    // shortBody has 18 bytes, and the end line adds 3: 21 * 50 ms = 1.05 s, inside the longest
    // answer time of 1.5 s.
    const QByteArray shortBody = "Subject: s\r\n\r\nxx\r\n";
    // The STAT reply of 11 bytes takes 0.55 s, longer than the 0.4 s read timeout. The announced
    // 281018368 bytes at 8192 a second would allow 34304 s, so the limit of 1.5 s takes over.
    const std::vector<Case> cases = {
        {"status line", "STAT", shortBody, 1000, {}, "応答がありません"},
        {"message slower than the floor rate",
         "RETR 1",
         longBody,
         1000,
         {},
         "0.619 秒以内に終わりませんでした"},
        {"small message slow but above the floor rate", "RETR 1", shortBody, 10, {}, nullptr},
        // 268 MB at the default floor rate would be nine hours: the longest answer time holds.
        {"huge size announced", "RETR 1", longBody, 8 * 1024, "281018368", "1.5 秒以内に終わりませんでした"},
    };
    for (const Case& c : cases) {
        TFakePop3Server s([&c](const QByteArray& cmd) -> QByteArray {
            const QByteArray size = c.announced.isEmpty() ? QByteArray::number(c.body.size()) : c.announced;
            if (cmd == "LIST 1")
                return "+OK 1 " + size + "\r\n";
            if (cmd == "RETR 1") {
                const QByteArray status = c.announced.isEmpty() ? "+OK\r\n" : "+OK " + size + " octets\r\n";
                return status + (cmd == c.command ? "<trickle>" : "") + c.body + ".\r\n";
            }
            return cmd == c.command ? "<trickle>" + Answer(cmd) : Answer(cmd);
        });
        TMailReceiver r(FakeAccount(s));
        r.Client().SetReadTimeout(400);
        r.Client().SetMinTransferRate(c.rate);
        r.Client().SetMaxAnswerTime(1500);
        r.Connect();
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        QElapsedTimer t;
        t.start();
        try {
            r.CheckMessages();
            EXPECT_TRUE(r.RetrieveRaw(1, stream)) << c.name;
            EXPECT_EQ(stream.data(), c.body) << c.name;
            EXPECT_EQ(c.failure, nullptr) << c.name << ": received whole";
        } catch (const EPop3Error& e) {
            // A null failure would become an empty text, which every message contains, so the
            // check below would pass.
            ASSERT_NE(c.failure, nullptr) << c.name << ": " << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.failure))) << c.name << ": " << e.what();
        }
        EXPECT_LT(t.elapsed(), 4000) << c.name;
    }
}

TEST_F(FakeServerTest, UidlListingIsBoundedByTheMailbox) {
    // STAT announces two messages. The first listing has three lines, the second one line with an
    // id of 2000 bytes; both must throw although the server answered +OK.
    for (const QByteArray& listing :
         {QByteArray("1 a\r\n2 b\r\n3 c\r\n"), "1 " + QByteArray(2000, 'a') + "\r\n"}) {
        TFakePop3Server s([&listing](const QByteArray& c) -> QByteArray {
            if (c == "STAT")
                return "+OK 2 100\r\n";
            return c == "UIDL" ? "+OK\r\n" + listing + ".\r\n" : Answer(c);
        });
        TMailReceiver r(FakeAccount(s));
        r.Connect();
        ASSERT_EQ(r.CheckMessages(), 2);
        QStringList lines;
        EXPECT_THROW(r.GetUidl(lines), EPop3Error);
    }
}

TEST_F(FakeServerTest, OverlongStatusLineAndRefusedCommandsFail) {
    TFakePop3Server s([](const QByteArray& c) -> QByteArray {
        if (c == "STAT")
            return "+OK " + QByteArray(200000, '9') + "\r\n";
        if (c == "UIDL")
            return "-ERR not supported\r\n";
        return Answer(c);
    });
    TMailReceiver r(FakeAccount(s));
    r.Connect();
    // The leftover entry shows that GetUidl empties the list even when the command is refused, so
    // old ids cannot pass for new ones.
    QStringList lines{"stale"};
    EXPECT_FALSE(r.GetUidl(lines));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_THROW(r.CheckMessages(), EPop3Error);
}

TEST_F(FakeServerTest, LineBreakInUserNameIsRefusedBeforeSending) {
    TFakePop3Server s(Answer);
    TPop3Config account = FakeAccount(s);
    // Sent as it is, this name would reach the server as two lines, USER user and DELE 1, the
    // second a command of its own.
    account.Username = QStringLiteral("user\r\nDELE 1");
    TMailReceiver r(account);
    EXPECT_THROW(r.Connect(), EPop3Error);
    for (const QByteArray& c : s.Commands())
        EXPECT_FALSE(c.startsWith("DELE")) << c.constData();
}

TEST(TMailReceiverTest, DisconnectWithoutConnectDoesNothing) {
    EnsureCoreApplication();
    TMailReceiver r(TPop3Config(QStringLiteral("POP3"), QStringLiteral("localhost"), QStringLiteral("u"),
                                QStringLiteral("p"), 1, false, true, true));
    r.Disconnect();
    EXPECT_FALSE(r.Client().Connected());
}

TEST(TMailReceiverTest, UnreachableServerFails) {
    EnsureCoreApplication();
    TMailReceiver r(TPop3Config(QStringLiteral("POP3"), QStringLiteral("127.0.0.1"), QStringLiteral("u"),
                                QStringLiteral("p"), 1, false, true, false));
    EXPECT_THROW(r.Connect(), EPop3Error);
}

// A listener whose backlog is full: the next connection attempt hangs in the handshake.
class TFullBacklog {
public:
    TFullBacklog() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // On Linux a backlog of 0 still holds one connection. This one takes the place and, as
        // nothing calls accept, keeps it.
        filler_.connectToHost(QHostAddress::LocalHost, quint16(port_));
        filler_.waitForConnected(1000);
    }
    ~TFullBacklog() { ::close(fd_); }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    QTcpSocket filler_;
};

TEST(TMailReceiverTest, ConnectTimeoutAndAbortWhileConnecting) {
    EnsureCoreApplication();
    TFullBacklog backlog;
    const TPop3Config account(QStringLiteral("POP3"), QStringLiteral("127.0.0.1"), QStringLiteral("u"),
                              QStringLiteral("p"), backlog.Port(), false, true, false);
    {
        TMailReceiver r(account);
        r.Client().SetConnectTimeout(500);
        QElapsedTimer t;
        t.start();
        try {
            r.Connect();
            FAIL() << "connected to a server that never accepts";
        } catch (const EPop3Error& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8("タイムアウト"))) << e.what();
        }
        EXPECT_GE(t.elapsed(), 450);
        EXPECT_LT(t.elapsed(), 5000);
    }
    TMailReceiver r(account); // the 10 s connect timeout of the account
    std::thread canceller([&r] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        r.Abort();
    });
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(r.Connect(), EPop3Error);
    canceller.join();
    // Far less than the 10 s connect timeout, so Abort and not the timeout ended the attempt.
    EXPECT_LT(t.elapsed(), 3000);
}

// --- listing helpers ---------------------------------------------------------------------------

TEST(ParseUidlListTest, SkipsEmptyAndShortLinesAndIgnoresExtraItems) {
    // A UIDL of bytes that are no UTF-8 is an item like any other.
    const QString raw = Platform::DecodeServerBytes("\xFF\xFE");
    // The empty line and "2", which lacks an id, are dropped. In "3  Def  extra" the double spaces
    // count as one separator and the third item is ignored.
    const QStringList lines{"1 abc", "", "2", "3  Def  extra", "4 " + raw};
    const std::vector<TUidlEntry> expected{{1, "abc"}, {3, "Def"}, {4, raw}};
    EXPECT_EQ(ParseUidlList(lines), expected);
}

TEST(ParseUidlListTest, NumberThatIsAWordIsAConversionError) {
    // With two items the line is not skipped as short, so its first item must be a number.
    EXPECT_THROW(ParseUidlList({"one abc"}), EConvertError);
}

TEST(SelectNewMessagesTest, UidlsDifferingOnlyInCaseAreDifferentMessages) {
    const std::vector<TUidlEntry> server{{1, "AbC"}, {2, "abc"}, {3, "xyz"}};
    // AbC is known and abc is not, so message 2 is new. Ignoring case would take it for received
    // and leave it unfetched.
    const std::vector<TUidlEntry> expected{{2, "abc"}};
    EXPECT_EQ(SelectNewMessages(server, {"AbC", "xyz"}), expected);
    EXPECT_EQ(SelectNewMessages(server, {}).size(), 3u);
}

} // namespace
