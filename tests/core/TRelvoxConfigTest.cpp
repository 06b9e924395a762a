/*
 * Checks how mail is handed to the separate relvox program: the job file that describes server,
 * mail and logs, the run of the program, and the result given back. A shell script takes the
 * program's place, copies what it was given into the test's folder, and then acts as the test
 * tells it. A send writes a private job file, starts the program with that path as its one
 * argument, waits, reads logs and exit code, and deletes its temporary files. The tests follow
 * that path through success, failure, a missing program and a time-out.
 */
#include "TRelvoxConfig.h"
#include "EMail.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "Paths.h"
#include "UserInteraction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing record and an empty one look
// alike to the callers.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A stand-in "relvox" in a folder whose name holds blanks and shell characters: it records its
// arguments, the mode and text of the job it was given, and then does what the test asks.
class RelvoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.filePath("prog dir 'q' $(x)");
        ASSERT_TRUE(QDir().mkpath(dir));
        // Program lookups now lead to this folder, which starts empty, so a test that needs the
        // program must call Stub first.
        Platform::SetProgramDirForTesting(dir);
    }
    // The folder setting outlives the fixture, while the temporary folder does not, so it is
    // cleared after each test.
    void TearDown() override { Platform::SetProgramDirForTesting(QString()); }

    // Writes the script anew, replacing an earlier one; a test can call it several times to change
    // the behaviour. The text in then is shell code and may use $rec, $sendlog and $errlog.
    void Stub(const QString& then) {
        const QString path = dir + "/relvox";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString rec = tmp.path();
        // The script first saves argument count, path, file mode and a copy of the job, because
        // the caller deletes the job afterwards. val prints what follows "KEY=" in the job and
        // strips the carriage return, which would otherwise become part of the log's file name.
        f.write(("#!/bin/sh\n"
                 "rec='" +
                 rec +
                 "'\n"
                 "echo $# > \"$rec/argc\"\n"
                 "printf '%s' \"$1\" > \"$rec/arg1\"\n"
                 "stat -c %a \"$1\" > \"$rec/mode\"\n"
                 "cp \"$1\" \"$rec/job.ini\"\n"
                 "val() { sed -n \"s/^$1=//p\" \"$2\" | tr -d '\\r'; }\n"
                 "sendlog=$(val MAIL \"$1\")\n"
                 "errlog=$(val ERROR \"$1\")\n" +
                 then + "\n")
                    .toUtf8());
        // Closing flushes the text to disk before the script can be started.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Trimming removes the newline that echo adds; it would also hide blanks at the ends of a
    // recorded value.
    QString Rec(const char* name) { return QString::fromUtf8(ReadAll(tmp.filePath(name))).trimmed(); }
    // Tests compare this count before and after a send instead of expecting 0, as the folder may
    // hold other files.
    int TempFiles() { return int(QDir(Platform::PrivateTempDir()).entryList(QDir::Files).size()); }

    // The SMTP password starts with a blank and contains a comma, and the POP password is not
    // ASCII, so plain storing would not bring both back unchanged.
    static TMailServerConfig Server() {
        return TMailServerConfig("smtp.example.jp", 587, 1, "taro", " p@ss,word", 3, true, "pop.example.jp",
                                 110, "taro", "秘密", 300);
    }

    QTemporaryDir tmp;
    QString dir;
    TRecordingUserInteraction ui;
    // Declared after ui because it holds its address: members are destroyed in reverse order, so
    // the scope ends while ui still exists.
    TScopedUserInteraction scope{&ui};
};

TEST_F(RelvoxTest, JobHoldsExactlyTheSectionsAndKeys) {
    IMailDataPtr mail = CreateMailData();
    mail->SetFrom(CreateMailAddressPair("送信者", "from@example.jp"));
    mail->AddRecipients("山田", "to@example.jp");
    mail->AddAttached(CreateMailDataAttached("/a b/c.txt", "c.txt", "text/plain"));
    mail->SetSubject("件名, with blanks  and \"quotes\"");
    mail->SetBody("line 1\r\n\r\n  indented, comma\r\nlast");
    // This header has no counterpart in the key list below: extra headers are not passed on in the
    // job.
    mail->AddHeader("X-Extra", "1");
    const QString job = tmp.filePath("job.ini");
    TRelvoxConfig::WriteParamFile(job, Server(), *mail, "/logs/send.log", "", 2, 0);

    const QByteArray bytes = ReadAll(job);
    // The file starts with the three bytes of the UTF-8 byte order mark, which mid(3) skips below.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Qt reports owner and user bits together for a file of the current user. Comparing for
    // equality also rules out any group or other access.
    EXPECT_EQ(QFileInfo(job).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QStringList keys;
    for (const QString& line : QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts))
        keys << (line.startsWith('[') ? line : line.section('=', 0, 0));
    // Each count stands before its entries: one recipient gives ToCount, ToName0 and ToAddress0,
    // while Cc and Bcc with none leave just their count. The body takes a single key, so its line
    // breaks did not spill into further lines.
    EXPECT_EQ(keys, QStringList({"[MAIL_SERVER]",
                                 "SmtpServer",
                                 "SmtpServerPort",
                                 "SmtpAuthType",
                                 "SmtpUserID",
                                 "SmtpPassword",
                                 "SmtpSSLMethod",
                                 "UsePopBeforeSmtp",
                                 "PopServer",
                                 "PopServerPort",
                                 "PopUserID",
                                 "PopUserPassword",
                                 "PopBeforeSmtpTime",
                                 "VERSION",
                                 "[MAIL_DATA]",
                                 "FromName",
                                 "FromAddress",
                                 "ToCount",
                                 "ToName0",
                                 "ToAddress0",
                                 "CcCount",
                                 "BccCount",
                                 "AttachedCount",
                                 "AttachedPath0",
                                 "AttachedName0",
                                 "AttachedContentType0",
                                 "Subject",
                                 "Body",
                                 "[LOG]",
                                 "MAIL",
                                 "ERROR",
                                 "[ERROR]",
                                 "DIALOG",
                                 "[WINDOW]",
                                 "STATE"}));

    const TMemIniFile ini(job);
    // The reader drops blanks at the ends of values: a password with one goes as Base64, under VERSION 1.
    EXPECT_EQ(ini.ReadInteger("MAIL_SERVER", "VERSION", 0), 1);
    EXPECT_EQ(TMailServerConfig::Decrypt(ini.ReadString("MAIL_SERVER", "SmtpPassword"), 1), " p@ss,word");
    EXPECT_EQ(TMailServerConfig::Decrypt(ini.ReadString("MAIL_SERVER", "PopUserPassword"), 1), "秘密");
    EXPECT_EQ(ini.ReadString("MAIL_SERVER", "UsePopBeforeSmtp"), "1");
    EXPECT_EQ(ini.ReadString("MAIL_DATA", "CcCount"), "0");
    EXPECT_EQ(ini.ReadString("LOG", "MAIL"), "/logs/send.log");
    EXPECT_EQ(ini.ReadString("ERROR", "DIALOG"), "2");
    // What the sending program reads back.
    TMailData back;
    back.LoadFromIni(ini, "MAIL_DATA");
    EXPECT_EQ(back.GetSubject(), mail->GetSubject());
    // The body was given without a final line break; it is read back as whole lines, each ended by
    // CR LF, hence the extra one.
    EXPECT_EQ(back.GetBody(), mail->GetBody() + "\r\n");
    EXPECT_EQ(back.GetTo().size(), 1);
    EXPECT_EQ(back.GetAttached().size(), 1);

    // Passwords without a blank at an end go as entered, with no VERSION.
    TRelvoxConfig::WriteParamFile(
        job, TMailServerConfig("smtp.example.jp", 587, 1, "taro", "p@ss", 3, false, "", 110, "", "", 300),
        *mail, "", "", 2, 0);
    // The second write used the same path, so a VERSION left over from the first job would show
    // here.
    const TMemIniFile plain(job);
    EXPECT_EQ(plain.ReadString("MAIL_SERVER", "SmtpPassword"), "p@ss");
    EXPECT_FALSE(plain.ValueExists("MAIL_SERVER", "VERSION"));
}

TEST_F(RelvoxTest, ValueWithALineBreakCannotAddKeys) {
    IMailDataPtr mail = CreateMailData();
    mail->SetFrom(CreateMailAddressPair("x\r\n[LOG]\r\nMAIL=/tmp/evil", "from@example.jp"));
    mail->AddRecipients("", "to@example.jp");
    // Written as it is, this name would fill three lines and open a second [LOG] section with its
    // own MAIL path. The write throws instead; the body may hold line breaks because it is encoded
    // into one line.
    EXPECT_THROW(TRelvoxConfig::WriteParamFile(tmp.filePath("j.ini"), Server(), *mail, "", "", 2, 0),
                 EArgumentException);
}

TEST_F(RelvoxTest, TestMailRunsTheProgramOnAPrivateJobAndDeletesIt) {
    // The pause keeps the program running for a moment, so the caller has to wait and the count of
    // ProcessMessages calls below can rise above 0.
    Stub("printf '220 ready\\r\\n250 ok\\r\\n' > \"$sendlog\"\nsleep 0.3");
    const int before = TempFiles();
    IMailDataPtr mail = CreateMailData();
    mail->SetFrom(CreateMailAddressPair("", "from@example.jp"));
    mail->AddRecipients("to@example.jp");
    mail->SetSubject("test");
    const TRelvoxConfig::TSendResult r = TRelvoxConfig::SendTestMail(Server(), *mail);
    EXPECT_TRUE(r.Sent) << r.ErrorMessage.toStdString();
    // The text comes from the send log, which must be read before the temporary files are deleted.
    EXPECT_EQ(r.SendLog, "220 ready\r\n250 ok\r\n");
    EXPECT_EQ(Rec("argc"), "1");
    // The script took the mode while it ran; by now there is no job file left to ask.
    EXPECT_EQ(Rec("mode"), "600");
    EXPECT_FALSE(QFile::exists(Rec("arg1"))); // the job is gone
    EXPECT_EQ(TempFiles(), before);           // and so are the logs
    EXPECT_EQ(TMemIniFile(tmp.filePath("job.ini")).ReadString("MAIL_DATA", "ToAddress0"), "to@example.jp");
    EXPECT_GT(ui.ProcessMessagesCalls(), 0); // the window kept running while it waited
    EXPECT_TRUE(ui.Records().isEmpty());
}

TEST_F(RelvoxTest, ErrorMailFailuresReachTheCaller) {
    const QString from = "from@example.jp", to = "管理者 <admin@example.jp>";
    const int before = TempFiles();
    {
        // The program says it on its standard error too: the caller's log, on its own standard
        // error, holds it once.
        Stub("printf '2024/01/01 接続できません\\n' > \"$errlog\"\necho 接続できません >&2\nexit 1");
        // The capture has to start before the send; an empty result shows that the program's own
        // error output was not passed through.
        testing::internal::CaptureStderr();
        const auto r = TRelvoxConfig::SendErrorMail(Server(), from, to, "失敗", "a\nb");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(r.Sent);
        // A fixed first line is followed by the error log's text, without its final newline. The
        // same sentence on standard error is not added a second time.
        EXPECT_EQ(r.ErrorMessage, "メールの送信に失敗しました。\n2024/01/01 接続できません");
        const TMemIniFile job(tmp.filePath("job.ini"));
        // The recipient was given as name and address in one string; the job holds the bare
        // address.
        EXPECT_EQ(job.ReadString("MAIL_DATA", "ToAddress0"), "admin@example.jp");
        EXPECT_EQ(job.ReadString("MAIL_DATA", "FromName"), "");
        EXPECT_EQ(job.ReadString("ERROR", "DIALOG"), "2");
        EXPECT_EQ(job.ReadString("WINDOW", "STATE"), "0");
        // The body "a\nb" reaches the job with CR LF line ends and one after the last line.
        EXPECT_EQ(TMailData::FromCommaText(job.ReadString("MAIL_DATA", "Body")), "a\r\nb\r\n");
    }
    {
        Stub("exit 4");
        const auto r = TRelvoxConfig::SendErrorMail(Server(), from, to, "s", "b");
        EXPECT_FALSE(r.Sent);
        // With no log and no error output, the exit code is the one thing left to report, so it
        // must appear in the message.
        EXPECT_TRUE(r.ErrorMessage.contains("4"));
    }
    {
        // A failure the error log could not take is on its standard error alone.
        Stub("echo エラーログを保存するフォルダーを作成できませんでした。 >&2\nexit 1");
        const auto r = TRelvoxConfig::SendErrorMail(Server(), from, to, "s", "b");
        EXPECT_EQ(r.ErrorMessage,
                  "メールの送信に失敗しました。\nエラーログを保存するフォルダーを作成できませんでした。");
    }
    // Three failed sends have run by now, so this covers the clean-up on the failure paths.
    EXPECT_EQ(TempFiles(), before);
    {
        Stub("exit 0");
        // Exit code 0 counts as sent even though the script wrote nothing to the logs.
        EXPECT_TRUE(TRelvoxConfig::SendErrorMail(Server(), from, to, "s", "b").Sent);
    }
    // Settings the program would refuse never start it.
    QFile::remove(tmp.filePath("argc"));
    const auto r = TRelvoxConfig::SendErrorMail(TMailServerConfig(), from, to, "s", "b");
    EXPECT_FALSE(r.Sent);
    EXPECT_EQ(r.ErrorMessage, "SMTPサーバーが設定されていません。");
    // Earlier runs had left this record; it was removed just before the call, so its absence
    // proves that the script was not started.
    EXPECT_FALSE(QFile::exists(tmp.filePath("argc")));
    EXPECT_TRUE(ui.Records().isEmpty());
}

TEST_F(RelvoxTest, MissingProgramIsReported) {
    const int before = TempFiles();
    EXPECT_FALSE(TRelvoxConfig::Exists());
    // The path is given even though no such program exists.
    EXPECT_EQ(TRelvoxConfig::GetProgramPath(), dir + "/relvox");
    const auto r = TRelvoxConfig::SendErrorMail(Server(), "f@example.jp", "t@example.jp", "s", "b");
    EXPECT_FALSE(r.Sent);
    // Unlike a failed send, a missing program is also shown to the user. The size is asserted
    // first because the next lines read entry 0.
    ASSERT_EQ(ui.Records().size(), 1);
    EXPECT_EQ(ui.Records()[0].kind, "warning");
    EXPECT_EQ(ui.Records()[0].message, "relvoxが見つかりません。");
    EXPECT_EQ(TempFiles(), before);
}

TEST_F(RelvoxTest, ExecuteHandsAPathWithBlanksWholeAndEndsTheProgramAtTheTimeOut) {
    // A program that would wait for ever (a box nobody clicks): the caller gives up and ends it.
    Stub("echo $$ > \"$rec/pid\"\nexec sleep 60");
    const QString job = tmp.filePath("a job \"file\" $HOME.ini");
    // The file may be empty but has to exist, since the script calls stat and cp on it.
    QFile(job).open(QIODevice::WriteOnly);
    QElapsedTimer t;
    t.start();
    // Both start with values other than those expected, so the checks show that Execute filled
    // them in.
    int exitCode = 0;
    bool stopped = false;
    // True means that the program was started, not that it succeeded; a run that was cut off is
    // told by exit code -1 and the stopped flag.
    EXPECT_TRUE(TRelvoxConfig::Execute(job, 1, &exitCode, &stopped));
    // The bound is wide enough for a slow machine yet far below the 60 seconds of the sleep, so
    // waiting for the natural end would fail.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(exitCode, -1);
    EXPECT_TRUE(stopped);
    const pid_t pid = Rec("pid").toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only asks whether the process exists. The script used exec, so
    // sleep took over the recorded process number and this looks at the sleeping program itself.
    // An ended child that nobody had waited for would still be found.
    EXPECT_NE(::kill(pid, 0), 0) << "the program is still running";
    EXPECT_EQ(Rec("argc"), "1");
    // Read without trimming, so the path must match byte for byte: blanks, quotes and "$HOME"
    // arrive with no shell having split or expanded them.
    EXPECT_EQ(QString::fromUtf8(ReadAll(tmp.filePath("arg1"))), job);

    // One that ends in time is not touched.
    Stub("exit 0");
    EXPECT_TRUE(TRelvoxConfig::Execute(job, 5, &exitCode, &stopped));
    // The variables still hold -1 and true from the run before, so this also shows that both are
    // set again.
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(stopped);
}

} // namespace
