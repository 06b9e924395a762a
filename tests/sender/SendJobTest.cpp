// Reading and checking the send job, as the main program writes it and as older jobs hold it.
#include "SenderTestSupport.h"
#include "TProjectFile.h"

#include "Exceptions.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sender;

namespace {

// The text ends inside [MAIL_DATA] with a line break, so a test can append further keys of that
// section, such as Subject or FromName, or start new sections after it.
const QString kMinimal =
    QStringLiteral("[MAIL_SERVER]\nSmtpServer=smtp.example.jp\n"
                   "[MAIL_DATA]\nFromAddress=from@example.jp\nToCount=1\nToAddress0=to@example.jp\n");

// Each test gets a fresh fixture and with it a temporary folder of its own. Load writes to the one
// path in that folder, so a test may load several jobs in turn, each taking the place of the file
// before it.
class SendJobTest : public ::testing::Test {
protected:
    std::unique_ptr<TProjectFile> Load(const QString& text) {
        return TProjectFile::Load(WriteJob(Path(), text));
    }
    // Turns the outcome of a load into text that can be compared. Success gives "(no error)",
    // which can't be mistaken for an empty message; an exception of another type is not caught
    // here and fails the test.
    QString LoadError(const QString& text) {
        try {
            Load(text);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    }
    QString Path() const { return dir.filePath(QStringLiteral("job.ini")); }
    QTemporaryDir dir;
};

TEST_F(SendJobTest, DefaultsOfAMinimalJob) {
    const auto job = Load(kMinimal);
    const TMailServerConfig& s = job->MailServer;
    EXPECT_EQ(s.SmtpServer, "smtp.example.jp");
    EXPECT_EQ(s.SmtpServerPort, 25);
    EXPECT_EQ(s.SmtpAuthType, 0);
    // 3 is also what a method outside 0 to 3 falls back to, as ValuesAsRead checks.
    EXPECT_EQ(s.SmtpSSLMethod, 3);
    EXPECT_FALSE(s.UsePopBeforeSmtp);
    EXPECT_EQ(s.PopServerPort, 110);
    EXPECT_EQ(s.PopBeforeSmtpTime, 300);
    EXPECT_EQ(job->MailLog, "");
    EXPECT_EQ(job->ErrorLog, "");
    EXPECT_EQ(job->ErrorDialog, 1);
    EXPECT_EQ(job->WindowState, 0);
    EXPECT_EQ(job->MailData.Subject(), "");
    EXPECT_EQ(job->MailData.Body(), "");
}

TEST_F(SendJobTest, ServerChecksStopAtTheFirstProblem) {
    // The rows mark the edges of each check: ports 0 and 65535 bound the accepted range, so -1 and
    // 65536 fail while 0 loads. A server name of blanks counts as missing. Login and POP3 settings
    // are checked only when their switch is on, and UsePopBeforeSmtp=2 is as much "on" as 1.
    const struct {
        const char* server;
        const char* message; // empty: the job loads
    } cases[] = {
        {"SmtpServer= \t ", "SMTPサーバーが設定されていません。"},
        {"SmtpServer=s\nSmtpServerPort=65536", "SMTPサーバーのポート番号に間違いがあります。"},
        {"SmtpServer=s\nSmtpServerPort=-1", "SMTPサーバーのポート番号に間違いがあります。"},
        {"SmtpServer=s\nSmtpServerPort=0", ""},
        {"SmtpServer=s\nSmtpAuthType=1\nSmtpPassword=p", "SMTP認証のユーザーIDが設定されていません。"},
        {"SmtpServer=s\nSmtpAuthType=1\nSmtpUserID=u", "SMTP認証のパスワードが設定されていません。"},
        {"SmtpServer=s\nSmtpAuthType=0\nSmtpUserID=", ""},
        {"SmtpServer=s\nUsePopBeforeSmtp=0\nPopServer=", ""},
        {"SmtpServer=s\nUsePopBeforeSmtp=1\nPopServer=", "POPサーバーが設定されていません。"},
        {"SmtpServer=s\nUsePopBeforeSmtp=2\nPopServer=p\nPopServerPort=70000",
         "POPサーバーのポート番号に間違いがあります。"},
        {"SmtpServer=s\nUsePopBeforeSmtp=1\nPopServer=p\nPopBeforeSmtpTime=-5",
         "認証後の待ち時間に間違いがあります。"},
    };
    for (const auto& c : cases) {
        // The mail section is complete here, so an error can come only from the server lines
        // pasted under [MAIL_SERVER].
        const QString job = QStringLiteral("[MAIL_SERVER]\n") + QString::fromUtf8(c.server) +
                            QStringLiteral("\n[MAIL_DATA]\nFromAddress=f@x.jp\nToAddress=t@x.jp\n");
        // The table holds just the part of the message after the common first line. The comparison
        // is for equality, so a second problem added to the message would fail the row.
        const QString expected =
            *c.message ? QStringLiteral("設定ファイルにまちがいがあります。\n") + QString::fromUtf8(c.message)
                       : QStringLiteral("(no error)");
        EXPECT_EQ(LoadError(job), expected) << c.server;
    }
}

TEST_F(SendJobTest, ValuesAsRead) {
    // Section and key names match in any letter case. Numbers may be hexadecimal: 0x24B is 2*256 +
    // 4*16 + 11 = 587, and $10 is read as a nonzero number, which turns POP before SMTP on. The
    // waiting time "abc" is no number and gives the default of 300.
    const auto job = Load(QStringLiteral(
        "[mail_server]\nSmtpServer=  smtp.example.jp \nsmtpserverport=0x24B\nSmtpSSLMethod=7\n"
        "SmtpUserID= taro \nUsePopBeforeSmtp=$10\nPopServer= pop.example.jp\nPopUserID= hanako \n"
        "PopBeforeSmtpTime=abc\n"
        "[MAIL_DATA]\nFromAddress=f@x.jp\nToAddress=t@x.jp\n[ERROR]\nDIALOG=2\n[WINDOW]\nSTATE=1\n"
        "[LOG]\nMAIL=/tmp/a b/send.log\nERROR=err.log\n"));
    const TMailServerConfig& s = job->MailServer;
    EXPECT_EQ(s.SmtpServer, "smtp.example.jp");
    EXPECT_EQ(s.SmtpServerPort, 587);
    EXPECT_EQ(s.SmtpSSLMethod, 3);
    EXPECT_EQ(s.SmtpUserID, "taro"); // the INI reader drops the blanks around every value
    EXPECT_TRUE(s.UsePopBeforeSmtp);
    EXPECT_EQ(s.PopServer, "pop.example.jp");
    EXPECT_EQ(s.PopUserID, "hanako");
    EXPECT_EQ(s.PopBeforeSmtpTime, 300);
    EXPECT_EQ(job->ErrorDialog, 2);
    EXPECT_EQ(job->WindowState, 1);
    EXPECT_EQ(job->MailLog, "/tmp/a b/send.log");
    EXPECT_EQ(job->ErrorLog, "err.log");

    TMailServerConfig c;
    // -1 and 4 lie just outside the range and become 3; 0, 2 and 3 are kept as they are.
    for (int v : {-1, 0, 2, 3, 4}) {
        c.SetSmtpSSLMethod(v);
        EXPECT_EQ(c.SmtpSSLMethod, v >= 0 && v <= 3 ? v : 3);
    }
}

TEST_F(SendJobTest, PasswordsAreReadAlikeByVersion) {
    // The leading blank shows that blanks inside the encoded text survive, since the INI reader
    // sees only Base64 characters.
    const QString b64 = QString::fromLatin1(QStringLiteral(" 秘密 pw").toUtf8().toBase64());
    // %1 takes the whole VERSION line with its line break, so an empty argument leaves no trace of
    // it. %2 stands twice, which gives both passwords the same text.
    const QString server =
        QStringLiteral("[MAIL_SERVER]\nSmtpServer=s\n%1SmtpPassword=%2\nPopUserPassword=%2\n"
                       "[MAIL_DATA]\nFromAddress=f@x.jp\nToAddress=t@x.jp\n");
    auto job = Load(server.arg(QStringLiteral("VERSION=1\n"), b64));
    EXPECT_EQ(job->MailServer.SmtpPassword, " 秘密 pw");
    EXPECT_EQ(job->MailServer.PopUserPassword, " 秘密 pw");
    // Without VERSION the value is plain text, so even valid Base64 comes back undecoded.
    job = Load(server.arg(QString(), b64));
    EXPECT_EQ(job->MailServer.SmtpPassword, b64);
    EXPECT_EQ(job->MailServer.PopUserPassword, b64);
    // In plain text the SMTP password is everything after its "=", blanks included; the POP3 one
    // loses the blanks at its ends.
    job = Load(server.arg(QString(), QStringLiteral("  lead ")));
    EXPECT_EQ(job->MailServer.SmtpPassword, "  lead ");
    EXPECT_EQ(job->MailServer.PopUserPassword, "lead");
    // The line the reader takes: the first of the key in the section, whatever blanks and letter case
    // surround its name; a key of another section or before any section is not it.
    job = Load(QStringLiteral("SmtpPassword=stray \n[LOG]\nSmtpPassword=other \n[ mail_server ]\n"
                              "SmtpServer=s\n\tsmtppassword =pw \t\r\nSmtpPassword=second \n"
                              "[MAIL_DATA]\nFromAddress=f@x.jp\nToAddress=t@x.jp\n"));
    // Each candidate line has a different value, so a wrong pick would show. The blank and the tab
    // at the end belong to the password, the CR of the line end does not.
    EXPECT_EQ(job->MailServer.SmtpPassword, "pw \t");

    EXPECT_EQ(TMailServerConfig::DecryptUtf8Base64(""), "");
    // The length 5 is passed because the constructor would otherwise stop at the NUL byte. After
    // decoding, the text ends at that byte, so "cd" is dropped.
    EXPECT_EQ(TMailServerConfig::DecryptUtf8Base64(QString::fromLatin1(QByteArray("ab\0cd", 5).toBase64())),
              "ab");
    EXPECT_EQ(TMailServerConfig::DecryptUtf8Base64("!!"), ""); // not Base64: nothing, and no error
}

TEST_F(SendJobTest, MailChecksReportBothProblems) {
    // Unlike the server checks, these two are gathered: a missing sender doesn't hide the missing
    // recipient, and each gets its own line.
    EXPECT_EQ(LoadError(QStringLiteral("[MAIL_SERVER]\nSmtpServer=s\n[MAIL_DATA]\nToCount=0\n")),
              "設定ファイルにまちがいがあります。\n差出人のメールアドレスが設定されていません。\n"
              "宛先のメールアドレスが設定されていません。");
    // Without ToCount the unnumbered pair is read; an empty address is no recipient.
    EXPECT_EQ(LoadError(QStringLiteral(
                  "[MAIL_SERVER]\nSmtpServer=s\n[MAIL_DATA]\nFromAddress=f@x.jp\nToName=名前\n")),
              "設定ファイルにまちがいがあります。\n宛先のメールアドレスが設定されていません。");
    const auto job = Load(QStringLiteral("[MAIL_SERVER]\nSmtpServer=s\n[MAIL_DATA]\nFromAddress=f@x.jp\n"
                                         "ToName=山田\nToAddress=t@x.jp\n"));
    // The size is asserted first because indexing an empty list is invalid.
    ASSERT_EQ(job->MailData.To().size(), 1);
    EXPECT_EQ(job->MailData.To()[0], (TMailAddressPair{"山田", "t@x.jp"}));
}

TEST_F(SendJobTest, RecipientsAttachmentsAndTexts) {
    // The numbered lists have gaps on purpose. Recipient 0 has a name but no address and
    // attachment 1 a name but no path; both are left out while the entries after them are still
    // read. Attachment 2 has only a path, so its name and type stay empty.
    const auto job =
        Load(QStringLiteral("[MAIL_SERVER]\nSmtpServer=s\n[MAIL_DATA]\nFromName=送信者\nFromAddress=f@x.jp\n"
                            "ToCount=2\nToName0=無視\nToAddress0=\nToName1=二人目\nToAddress1=t1@x.jp\n"
                            "CcCount=1\nCcAddress0=c@x.jp\nBccCount=1\nBccName0=b\nBccAddress0=b@x.jp\n"
                            "AttachedCount=3\nAttachedPath0=/a/"
                            "b.pdf\nAttachedName0=請求書.pdf\nAttachedContentType0=application/pdf\n"
                            "AttachedPath1=\nAttachedName1=skipped\nAttachedPath2=/c\n"
                            "Subject=\"件名 with blanks\",second  \nBody=\"本文 一行目\",\"\",last\n"
                            "Header=X-A=1,x-a=2,\"X-B=値 です\",NoEquals,=empty\n"));
    // The reference points into the job, which has to stay alive as long as m is used.
    const TMailData& m = job->MailData;
    EXPECT_EQ(m.From(), (TMailAddressPair{"送信者", "f@x.jp"}));
    EXPECT_EQ(m.To(), (QList<TMailAddressPair>{{"二人目", "t1@x.jp"}}));
    EXPECT_EQ(m.Cc(), (QList<TMailAddressPair>{{"", "c@x.jp"}}));
    EXPECT_EQ(m.Bcc(), (QList<TMailAddressPair>{{"b", "b@x.jp"}}));
    EXPECT_EQ(m.Attached(),
              (QList<TMailDataAttached>{{"/a/b.pdf", "請求書.pdf", "application/pdf"}, {"/c", "", ""}}));
    // The value is a list in which commas separate items and quotes keep blanks together. The
    // subject joins its items with CR LF between them; the body also ends its last item with one,
    // and its empty item "" becomes an empty line.
    EXPECT_EQ(m.Subject(), "件名 with blanks\r\nsecond");
    EXPECT_EQ(m.Body(), "本文 一行目\r\n\r\nlast\r\n");
    // Field names are one field whatever their letter case; the first one counts.
    EXPECT_EQ(m.Header(), (QMap<QString, QString>{{"X-A", "1"}, {"X-B", "値 です"}}));

    EXPECT_EQ(Load(kMinimal + QStringLiteral("Subject=one\n"))->MailData.Subject(), "one");
    // An unquoted blank separates items just as a comma does, so this subject becomes two lines.
    EXPECT_EQ(Load(kMinimal + QStringLiteral("Subject=two words\n"))->MailData.Subject(), "two\r\nwords");
    EXPECT_EQ(Load(kMinimal + QStringLiteral("Subject=\"two words\"\n"))->MailData.Subject(), "two words");
}

TEST_F(SendJobTest, CountsPastTheLimitMakeTheJobInvalidAtOnce) {
    const QString head = QStringLiteral("[MAIL_SERVER]\nSmtpServer=s\n[MAIL_DATA]\nFromAddress=f@x.jp\n");
    for (const char* key : {"ToCount", "CcCount", "BccCount", "AttachedCount"}) {
        QElapsedTimer t;
        t.start();
        // The valid recipient after the count leaves the count as the only problem. For ToCount
        // the key then stands twice, and the expected message shows that the first one is taken.
        EXPECT_EQ(LoadError(head + QStringLiteral("%1=2147483647\nToCount=1\nToAddress0=t@x.jp\n").arg(key)),
                  QStringLiteral(
                      "設定ファイルにまちがいがあります。\n%1が大きすぎます。(2147483647、上限は1000です)")
                      .arg(key));
        // Trying some two billion indexes one by one would break this bound, so the count has to
        // be refused before the entries are read.
        EXPECT_LT(t.elapsed(), 2000) << key;
    }
    // Up to the limit the entries are read, the last one included.
    QString many = head + QStringLiteral("ToCount=1000\nToAddress999=last@x.jp\nCcCount=-5\n");
    const auto job = Load(many);
    // 1000 entries have the indexes 0 to 999. The 999 without an address are skipped, and a
    // negative count gives an empty list.
    EXPECT_EQ(job->MailData.To(), (QList<TMailAddressPair>{{"", "last@x.jp"}}));
    EXPECT_TRUE(job->MailData.Cc().isEmpty());
}

TEST_F(SendJobTest, AJobPastTheReadersLimitsIsRefusedByItsPath) {
    QString sections = kMinimal;
    // The file stays under 700,000 bytes, so it is the number of sections that is refused here,
    // not the size.
    for (int i = 0; i < 70000; ++i)
        sections += QStringLiteral("[s%1]\n").arg(i);
    EXPECT_TRUE(LoadError(sections).startsWith(Path())) << LoadError(sections).toStdString();
}

TEST_F(SendJobTest, AJobPastFourMegabytesIsToldToBeTooLarge) {
    auto comment = [](int size) { return QStringLiteral("; ") + QString(size, QLatin1Char('x')) + "\n"; };
    // The x characters alone make 4,194,304 bytes, so the rest of the job takes it past the limit.
    // In the check below, 300 fewer leave room for that rest: 122 bytes of minimal job with CR LF,
    // 3 of byte-order mark and 4 around the comment.
    EXPECT_EQ(LoadError(kMinimal + comment(4 * 1024 * 1024)),
              Path() + QStringLiteral(" は大きすぎる（4 MB まで）ため、読み込めません。"));
    // Just below it, the job is read.
    EXPECT_NO_THROW(Load(kMinimal + comment(4 * 1024 * 1024 - 300)));
}

TEST_F(SendJobTest, JobWithoutByteOrderMarkIsStillUtf8AndAMissingFileIsInvalid) {
    // WriteJob would add the byte-order mark and CR LF, so the bytes are written directly, with
    // bare LF line ends.
    WriteAll(Path(), (kMinimal + QStringLiteral("FromName=日本語\n")).toUtf8());
    EXPECT_EQ(TProjectFile::Load(Path())->MailData.From().Name, "日本語");
    EXPECT_THROW(TProjectFile::Load(dir.filePath(QStringLiteral("missing.ini"))), Exception);
}

// As a scripting user writes a job.
TEST_F(SendJobTest, BlanksAroundEqualsSignsAreDropped) {
    const auto job =
        Load(QStringLiteral("[ MAIL_SERVER ]\nSmtpServer = smtp.example.jp\n[MAIL_DATA]\n"
                            "FromAddress = from@example.jp\nToCount = 1\nToAddress0 = to@example.jp\n"));
    EXPECT_EQ(job->MailServer.SmtpServer, "smtp.example.jp");
    EXPECT_EQ(job->MailData.From().Address, "from@example.jp");
    EXPECT_EQ(job->MailData.To(), (QList<TMailAddressPair>{{"", "to@example.jp"}}));
}

} // namespace
