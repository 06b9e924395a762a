// One mail through a real SMTP server on loopback (aiosmtpd): plain, STARTTLS with AUTH LOGIN under a
// test CA, and the ways a send fails. Python's email package reads what arrived.
#include "SenderTestSupport.h"
#include "TSendMailer.h"

#include "Exceptions.h"
#include "Pop3TestServers.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sender;

namespace {

// Both directions go into one list, so positions in it show the order of the conversation.
struct TTraffic : TIdSMTPStatusEvent {
    void Sent(TSendMailer*, const QString&, const QString& data) override { lines << "S: " + data; }
    void Received(TSendMailer*, const QString&, const QString& data) override { lines << "R: " + data; }
    QString Text() const { return lines.join('\n'); }
    // Gives the first line that begins with the text, or -1. Tests use a negative result as proof
    // that a command was not sent.
    qsizetype IndexOf(const QString& start) const {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(start))
                return i;
        return -1;
    }
    QStringList lines;
};

TMailData SimpleMail() {
    TMailData mail;
    mail.SetFrom("", "from@example.jp");
    mail.AddTo("", "to@example.jp");
    mail.SetSubject("test");
    mail.SetBody("body\r\n");
    return mail;
}

// Sends the mail; the error message, empty when the server took it.
QString Send(TSendMailerIndy10& sender, const TMailData& mail) {
    // When a step throws, the later ones are skipped, Disconnect included.
    // RefusedConnectionAndRecipient relies on a sender being usable again after such a failure.
    try {
        sender.Connect();
        sender.Send(mail);
        sender.Disconnect();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// The shape in which the test server reports an address: name first, then address.
QJsonArray Pair(const QString& name, const QString& address) {
    return QJsonArray{name, address};
}

TEST(SmtpSendTest, PlainSendDeliversSubjectNamesBodyAndAttachments) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    QTemporaryDir dir;
    QByteArray binary;
    // Only the low byte of i * 7 is kept. As 7 and 256 have no common factor, each run of 256
    // steps yields every byte value once, NUL, CR and LF among them, so damage by text handling
    // would show.
    for (int i = 0; i < 3000; ++i)
        binary += char(i * 7);
    WriteAll(dir.filePath("data.bin"), binary);
    // An attachment of no bytes still has to arrive as an attachment.
    WriteAll(dir.filePath("empty.txt"), "");

    TMailData mail;
    // Too long for one encoded word, so the header has to be split and must come back whole.
    const QString subject = QStringLiteral(
        "【Keltra】変換エラーのお知らせ：プロジェクト「月次受注データ」の無人実行が失敗しました");
    mail.SetFrom("送信者 システム", "from@example.jp");
    mail.AddTo("山田 太郎", "taro@example.jp");
    mail.AddTo("", "plain@example.jp");
    mail.AddCc("佐藤", "cc@example.jp");
    mail.AddBcc("隠し", "bcc@example.jp");
    mail.SetSubject(subject);
    // Full-width tilde of Windows goes out as the JIS wave dash.
    const QString body =
        QStringLiteral("変換に失敗したメールがあります。\r\n.行頭のドット\r\n\r\n10時～12時\r\n");
    // The body has a line that begins with a dot. SMTP ends the mail at a line holding a single
    // dot, so the sender has to double a leading dot and the server takes the extra one off again.
    mail.SetBody(body);
    const QString longName =
        QStringLiteral("とても長い日本語の添付ファイル名のための試験用ファイル_その一.bin");
    mail.AddAttached({dir.filePath("data.bin"), longName, ""});
    mail.AddAttached({dir.filePath("empty.txt"), "empty.txt", ""});

    TSendMailerIndy10 sender;
    // The third argument switches authentication, and 0 sends without a login, so the user and
    // password stay empty.
    sender.SetSmtp("127.0.0.1", server.Port(), 0, "", "", 3);
    sender.SetXMailer("Relvox ver. 7.0.0");
    // Asserted rather than expected, because the checks below read a message that exists only
    // after a successful send.
    ASSERT_EQ(Send(sender, mail), "");

    ASSERT_EQ(server.MessageCount(), 1);
    const QJsonObject m = server.Message(1);
    EXPECT_EQ(m["subject"].toString(), subject);
    EXPECT_EQ(m["from"].toArray(), QJsonArray{Pair("送信者 システム", "from@example.jp")});
    // The outer parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ(m["to"].toArray(),
              (QJsonArray{Pair("山田 太郎", "taro@example.jp"), Pair("", "plain@example.jp")}));
    EXPECT_EQ(m["cc"].toArray(), QJsonArray{Pair("佐藤", "cc@example.jp")});
    // Blind-copy recipients belong in the envelope, or they would get no mail. The checks below
    // make sure that they appear neither as a header nor elsewhere in the message.
    EXPECT_EQ(m["rcpt_tos"].toArray(),
              (QJsonArray{"taro@example.jp", "plain@example.jp", "cc@example.jp", "bcc@example.jp"}));
    EXPECT_EQ(m["mail_from"].toString(), "from@example.jp");
    EXPECT_EQ(m["x_mailer"].toString(), "Relvox ver. 7.0.0");
    EXPECT_EQ(m["charset"].toString(), "iso-2022-jp");
    // The replacement works on a copy, as replace changes the string it is called on.
    EXPECT_EQ(m["body"].toString(), QString(body).replace(QChar(0xFF5E), QChar(0x301C)));
    const QJsonArray names = m["header_names"].toArray();
    for (const char* name : {"Date", "Message-ID", "MIME-Version"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(names.contains("Bcc"));
    EXPECT_FALSE(server.Raw(1).contains("bcc@example.jp"));
    // Python's parser lists here what it found malformed, so an empty array means that it could
    // read the structure without complaint.
    EXPECT_EQ(m["defects"].toArray(), QJsonArray());
    const QJsonArray att = m["attachments"].toArray();
    ASSERT_EQ(att.size(), 2);
    EXPECT_EQ(att[0]["filename"].toString(), longName);
    // The attachment was added with an empty type, and this is the type used then.
    EXPECT_EQ(att[0]["content_type"].toString(), "application/octet-stream");
    EXPECT_EQ(QByteArray::fromBase64(att[0]["data"].toString().toLatin1()), binary);
    EXPECT_EQ(att[1]["filename"].toString(), "empty.txt");
    EXPECT_EQ(att[1]["data"].toString(), "");
    // Every header line stays short, encoded words included.
    const QByteArray raw = server.Raw(1);
    // The headers end at the first empty line. Splitting at LF leaves the CR on each line, so it
    // counts towards the 100.
    for (const QByteArray& line : raw.left(raw.indexOf("\r\n\r\n")).split('\n'))
        EXPECT_LE(line.size(), 100) << line.toStdString();
}

TEST(SmtpSendTest, TheEnvelopeHoldsAsciiAddressesOnly) {
    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    TMailData mail = SimpleMail();
    mail.SetFrom("", "from@例え.jp");
    mail.AddCc("", "cc@例え.jp");
    TSendMailerIndy10 sender;
    sender.SetSmtp("127.0.0.1", server.Port(), 0, "", "", 3);
    ASSERT_EQ(Send(sender, mail), "");
    const QJsonObject m = server.Message(1);
    // Only the domain is converted to its ASCII form; the part before the @ stays as it is.
    EXPECT_EQ(m["mail_from"].toString(), "from@xn--r8jz45g.jp");
    EXPECT_EQ(m["rcpt_tos"].toArray(), (QJsonArray{"to@example.jp", "cc@xn--r8jz45g.jp"}));
}

TEST(SmtpSendTest, StartTlsThenLoginUnderTheTestCa) {
    ASSERT_FALSE(GoodCertDir().isEmpty());
    TSmtpTestServer server({GoodCertDir(), "taro", "p@ss word"});
    REQUIRE_SMTP_SERVER(server);
    TTrustTestCa trust(QSslCertificate::fromPath(GoodCertDir() + "/ca.crt"));
    TTraffic traffic;
    TSendMailerIndy10 sender;
    sender.AddListener(&traffic);
    sender.SetSmtp("localhost", server.Port(), 1, "taro", "p@ss word", 0);
    ASSERT_EQ(Send(sender, SimpleMail()), "") << traffic.Text().toStdString();
    const QJsonObject m = server.Message(1);
    EXPECT_TRUE(m["tls"].toBool());
    EXPECT_EQ(m["login"].toString(), "taro");

    const qsizetype starttls = traffic.IndexOf("S: STARTTLS"), auth = traffic.IndexOf("S: AUTH LOGIN"),
                    mail = traffic.IndexOf("S: MAIL FROM");
    // A missing STARTTLS would give -1, which would still pass as "before AUTH", so its presence
    // is checked on its own.
    EXPECT_GE(starttls, 0);
    // The server's reply stands at starttls + 1, so the second EHLO comes at + 2. It is needed
    // because what a server offered before encryption no longer counts after it. The pattern has
    // to match the whole line, hence the ".*" at its end.
    EXPECT_EQ(traffic.lines.indexOf(QRegularExpression("^S: EHLO .*"), starttls), starttls + 2);
    EXPECT_LT(starttls, auth);
    EXPECT_LT(auth, mail);
    EXPECT_TRUE(traffic.lines.contains("S: ********<EOL>"));
    // AUTH LOGIN sends the password as Base64, so this is the form in which it could slip into the
    // traffic record.
    EXPECT_FALSE(traffic.Text().contains(QString::fromLatin1(QByteArray("p@ss word").toBase64())));
}

TEST(SmtpSendTest, LoginAndPlainConnectionChoices) {
    ASSERT_FALSE(GoodCertDir().isEmpty());
    TTrustTestCa trust(QSslCertificate::fromPath(GoodCertDir() + "/ca.crt"));
    {
        // No authentication: a server's STARTTLS is not taken up.
        TSmtpTestServer server({GoodCertDir(), "taro", "pw"});
        REQUIRE_SMTP_SERVER(server);
        TTraffic traffic;
        TSendMailerIndy10 sender;
        sender.AddListener(&traffic);
        sender.SetSmtp("localhost", server.Port(), 0, "", "", 3);
        ASSERT_EQ(Send(sender, SimpleMail()), "");
        // The server offers STARTTLS here, so an unencrypted message shows that the sender chose
        // not to use it.
        EXPECT_FALSE(server.Message(1)["tls"].toBool());
        EXPECT_LT(traffic.IndexOf("S: STARTTLS"), 0);
        EXPECT_LT(traffic.IndexOf("S: AUTH"), 0);
    }
    {
        // Authentication on, but the server offers neither STARTTLS nor LOGIN: sent without a login.
        TSmtpTestServer server;
        REQUIRE_SMTP_SERVER(server);
        TTraffic traffic;
        TSendMailerIndy10 sender;
        sender.AddListener(&traffic);
        sender.SetSmtp("127.0.0.1", server.Port(), 1, "taro", "pw", 3);
        ASSERT_EQ(Send(sender, SimpleMail()), "");
        EXPECT_EQ(server.MessageCount(), 1);
        EXPECT_LT(traffic.IndexOf("S: AUTH"), 0);
    }
    {
        // LOGIN without STARTTLS: on loopback the password may go plain.
        TSmtpTestServer server({QString(), "taro", "pw", true});
        REQUIRE_SMTP_SERVER(server);
        TSendMailerIndy10 sender;
        sender.SetSmtp("127.0.0.1", server.Port(), 1, "taro", "pw", 3);
        ASSERT_EQ(Send(sender, SimpleMail()), "");
        EXPECT_EQ(server.Message(1)["login"].toString(), "taro");
    }
}

TEST(SmtpSendTest, FailuresAreReportedAndDeliverNothing) {
    ASSERT_FALSE(GoodCertDir().isEmpty());
    ASSERT_FALSE(OtherCertDir().isEmpty());
    TTrustTestCa trust(QSslCertificate::fromPath(GoodCertDir() + "/ca.crt"));
    // The password sent is "wrong" in each row. Only the first server expects another one; the
    // rest would accept it, so those rows can fail only through the certificate or the missing
    // encryption. In the third row the CA is trusted, but the certificate isn't valid for
    // 127.0.0.1.
    const struct {
        const char* name;
        TSmtpTestServer::Options options;
        const char* host;
        const char* message;
    } cases[] = {
        {"wrong password", {GoodCertDir(), "taro", "right"}, "localhost", "SMTP認証に失敗しました。(535"},
        {"untrusted certificate", {OtherCertDir(), "taro", "wrong"}, "localhost", "証明書を確認できません"},
        {"certificate for another host",
         {GoodCertDir(), "taro", "wrong"},
         "127.0.0.1",
         "証明書を確認できません"},
        {"no STARTTLS, not loopback",
         {QString(), "taro", "wrong", true},
         "127.0.0.1",
         "暗号化通信(STARTTLS)に対応していないため"},
    };
    for (const auto& c : cases) {
        TSmtpTestServer server(c.options);
        REQUIRE_SMTP_SERVER(server);
        TTraffic traffic;
        TSendMailerIndy10 sender;
        sender.AddListener(&traffic);
        sender.SetPlainLoginOnLoopback(false); // stands for a server on another machine
        sender.SetSmtp(c.host, server.Port(), 1, "taro", "wrong", 3);
        const QString error = Send(sender, SimpleMail());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.name << ": " << error.toStdString();
        EXPECT_EQ(server.MessageCount(), 0) << c.name;
        // The conversion makes == compare the text; two char pointers would be compared by
        // address.
        if (QByteArray(c.name) == "no STARTTLS, not loopback") {
            // Even the AUTH command must be missing, so the sender has to give up before it starts
            // the login.
            EXPECT_LT(traffic.IndexOf("S: AUTH"), 0) << "no password may leave";
        }
    }
}

TEST(SmtpSendTest, ASilentServerIsBoundedByTheReadTimeout) {
    // The last option makes the server accept the connection and then say nothing.
    TSmtpTestServer server({QString(), QString(), QString(), false, true});
    REQUIRE_SMTP_SERVER(server);
    TSendMailerIndy10 sender;
    sender.SetSmtp("127.0.0.1", server.Port(), 0, "", "", 3);
    // The second number is the read timeout. Both together make 6.5 seconds, which leaves slack
    // below the 10 seconds allowed further down.
    sender.SetTimeouts(5000, 1500);
    QElapsedTimer t;
    t.start();
    const QString error = Send(sender, SimpleMail());
    EXPECT_TRUE(error.contains("応答がありません")) << error.toStdString();
    EXPECT_LT(t.elapsed(), 10000);
}

TEST(SmtpSendTest, ATricklingReplyIsBoundedByTheReadTimeout) {
    // One byte every 50 ms for about six seconds: each byte is in time, the reply as a whole is not.
    TFakePop3Server server(
        [](const QByteArray&) -> QByteArray {
            // The reply is 116 + 8 = 124 bytes, about 6.2 seconds at 50 ms each. A timeout
            // restarted by each byte would never reach 800 ms and the send would run past the 5
            // seconds allowed, so the limit has to cover the reply as a whole.
            return "<trickle>250-" + QByteArray(110, 'x') + "\r\n250 ok\r\n";
        },
        "220 ok\r\n");
    TSendMailerIndy10 sender;
    sender.SetSmtp("127.0.0.1", server.Port(), 0, "", "", 3);
    sender.SetTimeouts(5000, 800);
    QElapsedTimer t;
    t.start();
    const QString error = Send(sender, SimpleMail());
    EXPECT_TRUE(error.contains("応答がありません")) << error.toStdString();
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(SmtpSendTest, RefusedConnectionAndRecipient) {
    TSendMailerIndy10 sender;
    // Nothing is expected to listen on port 1, so the connection is refused at once.
    sender.SetSmtp("127.0.0.1", 1, 0, "", "", 3);
    EXPECT_TRUE(Send(sender, SimpleMail()).contains("接続できません"));

    TSmtpTestServer server;
    REQUIRE_SMTP_SERVER(server);
    TMailData mail = SimpleMail();
    // The first recipient is valid, yet one bad address stops the whole mail, so the good one gets
    // nothing either.
    mail.AddTo("", "bad address@x.jp");
    sender.SetSmtp("127.0.0.1", server.Port(), 0, "", "", 3);
    EXPECT_TRUE(Send(sender, mail).contains("宛先のメールアドレスに間違いがあります。"));
    EXPECT_EQ(server.MessageCount(), 0);
}

TEST(SmtpSendTest, HostileRepliesAreBounded) {
    // The fake server sends the greeting first and then answers each command with the same reply.
    // That is how "502 no" refuses both EHLO and HELO. In the rows with an empty reply the
    // greeting alone already ends the attempt.
    const struct {
        const char* name;
        // A single line of 100,000 characters and a reply of 1,001 short lines test two separate
        // limits, since neither would catch the other case. In "250-a" followed by "500 b" the
        // code changes within one reply, which SMTP doesn't allow.
        QByteArray greeting;
        QByteArray ehlo;
        const char* message;
    } cases[] = {
        {"endless line", "220 " + QByteArray(100000, 'a') + "\r\n", "", "長すぎる行"},
        {"endless reply", "220 ok\r\n", QByteArray("250-x\r\n").repeated(1000) + "250 x\r\n",
         "応答が長すぎます"},
        {"not a reply", "hello\r\n", "", "応答が不正です。(hello)"},
        {"codes that change", "220 ok\r\n", "250-a\r\n500 b\r\n", "応答が不正です"},
        {"refused greeting", "554 go away\r\n", "", "接続を拒否しました。(554 go away)"},
        {"EHLO and HELO refused", "220 ok\r\n", "502 no\r\n", "挨拶(HELO)を拒否しました。(502 no)"},
    };
    for (const auto& c : cases) {
        TFakePop3Server server([&](const QByteArray&) { return c.ehlo; }, c.greeting);
        TSendMailerIndy10 sender;
        sender.SetSmtp("127.0.0.1", server.Port(), 0, "", "", 3);
        // Generous timeouts, so that the reply itself causes the error and not a slow machine.
        sender.SetTimeouts(5000, 5000);
        const QString error = Send(sender, SimpleMail());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.name << ": " << error.toStdString();
    }
}

} // namespace
