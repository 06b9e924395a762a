// A mail to be sent goes into the mail library's message and out through a real SMTP server on
// loopback (aiosmtpd), after the POP-before-SMTP login to a POP3 server on loopback.
#include "EMail.h"
#include "MailMessage.h"
#include "Pop3Client.h"
#include "Pop3TestServers.h"
#include "SmtpClient.h"
#include "SmtpTestServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The test server reports an address as an array of name and address, and an address without a
// name has an empty first element.
QJsonArray Pair(const QString& name, const QString& address) {
    return QJsonArray{name, address};
}

// The server's view of one mail: the settings of the holder, the message the mail fills.
void Send(const TSendMailer& mailer, const TMailMessage& message) {
    // The mailer holds the settings only, so each call opens a client of its own. The envelope and
    // the message are passed separately: Recipients() includes the Bcc addresses, while ToBytes()
    // writes the text that all recipients get to see.
    TSmtpClient smtp;
    smtp.SetHost(mailer.Host());
    smtp.SetPort(mailer.Port());
    smtp.SetConnectTimeout(mailer.ConnectTimeout());
    smtp.SetReadTimeout(mailer.ReadTimeout());
    smtp.Connect();
    smtp.Send(message.From.Address.toUtf8(), message.Recipients(), message.ToBytes(mailer.XMailer()));
    smtp.Disconnect();
}

// A POP3 server that takes "taro" with "pw" and refuses every other login.
TFakePop3Server::Handler PopLogin() {
    // CAPA has no branch of its own and falls through to the last answer, an error. The client
    // then sees no offer of STLS and goes on with the plain login.
    return [](const QByteArray& command) -> QByteArray {
        if (command.startsWith("PASS "))
            return command == "PASS pw" ? "+OK logged in\r\n" : "-ERR [AUTH] wrong password\r\n";
        if (command.startsWith("USER ") || command == "QUIT")
            return "+OK\r\n";
        return "-ERR unknown\r\n";
    };
}

} // namespace

TEST(MailDataSetMessage, FillsTheMessageAndReplacesWhatItHeld) {
    IMailDataPtr mail = CreateMailData();
    mail->SetFrom(CreateMailAddressPair(QStringLiteral("送信者"), QStringLiteral("from@example.jp")));
    mail->AddRecipients(QStringLiteral("to@example.jp"));
    mail->AddBcc(QStringLiteral("隠し"), QStringLiteral("bcc@example.jp"));
    // The second argument is a different file name on purpose. The checks at the end show that the
    // attachment is named after the file in the path and that "other.csv" is not used.
    mail->AddAttached(CreateMailDataAttached(QStringLiteral("/data/受注 一覧.csv"),
                                             QStringLiteral("other.csv"), QStringLiteral("text/csv")));
    mail->AddHeader(QStringLiteral("X-Note"), QStringLiteral("abc"));
    mail->SetSubject(QStringLiteral("abc"));
    // Lines broken any way go out ended by CR LF.
    mail->SetBody(QStringLiteral("a\nb\rc\r\n"));

    // The message starts out filled with old values, so each field that SetMessage failed to reset
    // would show up below.
    TMailMessage message;
    message.To = {{QString(), QStringLiteral("old@example.jp")}};
    message.Attachments = {{QStringLiteral("/old"), QStringLiteral("old")}};
    message.SetExtraHeader(QStringLiteral("X-Old"), QStringLiteral("1"));
    message.MessageId = QStringLiteral("<old@example.jp>");
    mail->SetMessage(message, false);

    EXPECT_EQ(message.From.Name, QStringLiteral("=?ISO-2022-JP?B?GyRCQXc/LjxUGyhC?="));
    EXPECT_EQ(message.From.Address, QStringLiteral("from@example.jp"));
    ASSERT_EQ(message.To.size(), 1);
    EXPECT_EQ(message.To[0].Name, QString());
    EXPECT_EQ(message.To[0].Address, QStringLiteral("to@example.jp"));
    EXPECT_TRUE(message.Cc.isEmpty());
    // Recipients() gives the To address first and the Bcc address after it; the old To address is
    // gone.
    EXPECT_EQ(message.Recipients(), (QList<QByteArray>{"to@example.jp", "bcc@example.jp"}));
    // With false as the second argument the mail's own attachment is left out, and the old one is
    // removed as well.
    EXPECT_TRUE(message.Attachments.isEmpty());
    // Even plain ASCII text is written as an encoded word; the same holds for the value of the
    // X-Note header below.
    EXPECT_EQ(message.Subject, QStringLiteral("=?ISO-2022-JP?B?YWJj?="));
    EXPECT_EQ(message.Body, QByteArray("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(message.CharSet, QStringLiteral("ISO-2022-JP"));
    EXPECT_EQ(message.ExtraHeaders(),
              (QList<std::pair<QString, QString>>{
                  {QStringLiteral("X-Note"), QStringLiteral("=?ISO-2022-JP?B?YWJj?=")}}));
    // The mail has no Message-ID yet, and that clears the old one instead of leaving it in place.
    EXPECT_EQ(message.MessageId, QString());

    // A line break in a given Message-ID would start a field of its own.
    mail->SetMessageId(QStringLiteral("<1@example.jp>\r\nBcc: spy@example.com"));
    mail->SetMessage(message, false);
    // The CR LF inside the value is dropped, so the rest of it stays on the Message-ID line. The
    // line breaks at both ends of the searched text prove that it is a single field.
    EXPECT_TRUE(
        message.ToBytes(QString()).contains("\r\nMessage-ID: <1@example.jp>Bcc: spy@example.com\r\n"));

    mail->SetMessage(message, true);
    ASSERT_EQ(message.Attachments.size(), 1);
    EXPECT_EQ(message.Attachments[0].Path, QStringLiteral("/data/受注 一覧.csv"));
    EXPECT_EQ(message.Attachments[0].FileName,
              EncodeHeaderWord(QStringLiteral("受注 一覧.csv"), 50220, QStringLiteral("ISO-2022-JP")));
}

TEST(SendMailer, PopBeforeSmtpThenTheMailArrivesWhole) {
    TSmtpTestServer smtp;
    REQUIRE_SMTP_SERVER(smtp);
    TFakePop3Server pop(PopLogin());
    QTemporaryDir dir;
    QByteArray binary;
    // The cast keeps the low eight bits, and since 13 is odd the first 256 steps reach each byte
    // value once. The data therefore contains zero, CR and LF bytes, which would be damaged if
    // they were sent unencoded.
    for (int i = 0; i < 1000; ++i)
        binary += char(i * 13);
    WriteAll(dir.filePath("受注データ.bin"), binary);

    IMailDataPtr mail = CreateMailData();
    mail->SetFrom(CreateMailAddressPair(QStringLiteral("Keltra 変換"), QStringLiteral("keltra@example.jp")));
    mail->AddRecipients(QStringLiteral("山田 太郎"), QStringLiteral("taro@example.jp"));
    // The recipients are read back as text, extended and set again. The quotes keep the comma
    // inside the name "Sato, Hanako", which would otherwise split it into two recipients.
    mail->SetRecipientsText(mail->GetRecipientsText() +
                            QStringLiteral(", \"Sato, Hanako\" <hanako@example.jp>"));
    mail->AddCc(QStringLiteral("cc@example.jp"));
    mail->AddBcc(QStringLiteral("bcc@example.jp"));
    mail->AddAttached(CreateMailDataAttached(dir.filePath("受注データ.bin"), QStringLiteral("ignored.bin")));
    mail->AddHeader(QStringLiteral("X-Project"), QStringLiteral("月次受注"));
    const QString subject =
        QStringLiteral("【Keltra】変換エラー：プロジェクト「月次受注データ」の無人実行が失敗しました");
    mail->SetSubject(subject);
    // The line that begins with a dot needs care in SMTP: the sender doubles the dot and the
    // receiver removes one, so without the doubling it would arrive short of its dot. The empty
    // line must not end the body early.
    const QString body =
        QStringLiteral("変換に失敗したメールがあります。\r\n.行頭のドット\r\n\r\n10時～12時\r\n");
    mail->SetBody(body);
    mail->SetMessageId(QStringLiteral("<20261217.0001@example.jp>"));
    ASSERT_TRUE(mail->Check());

    TSendMailer mailer;
    mailer.SetSmtp(QStringLiteral("127.0.0.1"), smtp.Port(), 0, QString(), QString(), 3);
    mailer.SetXMailer(QStringLiteral("Keltra ver. 7.0.0"));
    QElapsedTimer waited;
    waited.start();
    // The last argument is the wait after the login, in milliseconds. ConnectPop blocks for that
    // time, so the elapsed time is at least 300 when it returns.
    mailer.ConnectPop(QStringLiteral("127.0.0.1"), pop.Port(), QStringLiteral("taro"), QStringLiteral("pw"),
                      300);
    EXPECT_GE(waited.elapsed(), 300);
    // The fake offers no STLS (CAPA is refused); on loopback the login may then go plain.
    EXPECT_EQ(pop.Commands(), (QList<QByteArray>{"CAPA", "USER taro", "PASS pw", "QUIT"}));

    TMailMessage message;
    mail->SetMessage(message, true);
    ASSERT_NO_THROW(Send(mailer, message));

    ASSERT_EQ(smtp.MessageCount(), 1);
    const QJsonObject m = smtp.Message(1);
    EXPECT_EQ(m["mail_from"].toString(), "keltra@example.jp");
    // The envelope lists To, Cc and Bcc in that order. The Bcc recipient is served through it
    // alone, as its address must not occur anywhere in the raw message.
    EXPECT_EQ(m["rcpt_tos"].toArray(),
              (QJsonArray{"taro@example.jp", "hanako@example.jp", "cc@example.jp", "bcc@example.jp"}));
    EXPECT_EQ(m["from"].toArray(), QJsonArray{Pair("Keltra 変換", "keltra@example.jp")});
    EXPECT_EQ(m["to"].toArray(),
              (QJsonArray{Pair("山田 太郎", "taro@example.jp"), Pair("Sato, Hanako", "hanako@example.jp")}));
    EXPECT_EQ(m["cc"].toArray(), QJsonArray{Pair("", "cc@example.jp")});
    EXPECT_FALSE(smtp.Raw(1).contains("bcc@example.jp"));
    EXPECT_EQ(m["subject"].toString(), subject);
    EXPECT_EQ(m["charset"].toString(), "iso-2022-jp");
    // The full-width tilde of Windows goes out as the JIS wave dash.
    EXPECT_EQ(m["body"].toString(), QString(body).replace(QChar(0xFF5E), QChar(0x301C)));
    EXPECT_EQ(m["x_mailer"].toString(), "Keltra ver. 7.0.0");
    const QJsonObject headers = m["headers"].toObject();
    EXPECT_EQ(headers["message-id"].toString(), "<20261217.0001@example.jp>");
    EXPECT_EQ(headers["x-project"].toString(), QStringLiteral("月次受注"));
    // The receiving side's parser found nothing malformed in the message, which covers faults that
    // the single field checks would miss.
    EXPECT_EQ(m["defects"].toArray(), QJsonArray());
    const QJsonArray att = m["attachments"].toArray();
    ASSERT_EQ(att.size(), 1);
    EXPECT_EQ(att[0]["filename"].toString(), QStringLiteral("受注データ.bin"));
    EXPECT_EQ(QByteArray::fromBase64(att[0]["data"].toString().toLatin1()), binary);
}

TEST(SendMailer, ARefusedPopLoginStopsBeforeTheWait) {
    EnsureCoreApplication();
    TFakePop3Server pop(PopLogin());
    TSendMailer mailer;
    QElapsedTimer waited;
    waited.start();
    // The long wait makes the order visible: the refused login throws at once, and if the wait
    // came first the elapsed time would reach 5000.
    EXPECT_THROW(mailer.ConnectPop(QStringLiteral("127.0.0.1"), pop.Port(), QStringLiteral("taro"),
                                   QStringLiteral("wrong"), 5000),
                 EPop3Error);
    EXPECT_LT(waited.elapsed(), 5000);
}

class SendMailerDovecotTest : public TDovecotSuite {
protected:
    // Only the login is tested, so the mailbox can be empty.
    QList<QByteArray> Messages() const override { return {}; }
};

TEST_F(SendMailerDovecotTest, LogsInToARealPopServer) {
    // Its plain port offers STLS, which the login takes up under the server's name.
    TTrustTestCa trust(server_->CaCertificates());
    TSendMailer mailer;
    EXPECT_NO_THROW(mailer.ConnectPop(QStringLiteral("localhost"), server_->PlainPort(), server_->User(),
                                      server_->Password(), 0));
    // Only the password differs from the call above, so the error comes from the refused login and
    // not from the connection or the certificate.
    EXPECT_THROW(mailer.ConnectPop(QStringLiteral("localhost"), server_->PlainPort(), server_->User(),
                                   QStringLiteral("not-the-password"), 0),
                 EPop3Error);
}
