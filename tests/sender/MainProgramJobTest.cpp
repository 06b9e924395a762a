// The job the main program writes, as the sending program reads it back.
#include "EMail.h"
#include "TProjectFile.h"
#include "TRelvoxConfig.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The reader drops blanks at the ends of values; what the main program writes still comes back whole.
TEST(MainProgramJobTest, BlanksAtTheEndsOfPasswordsAndTextsComeBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.ini"));
    IMailDataPtr mail = CreateMailData();
    mail->SetFrom(CreateMailAddressPair(QStringLiteral("送信者"), QStringLiteral("from@example.jp")));
    mail->AddRecipients(QStringLiteral("山田"), QStringLiteral("to@example.jp"));
    mail->SetSubject(QStringLiteral("  先頭に空白"));
    mail->SetBody(QStringLiteral("  字下げ\r\n末尾 "));
    TRelvoxConfig::WriteParamFile(path,
                                  TMailServerConfig(QStringLiteral("smtp.example.jp"), 587, 1,
                                                    QStringLiteral("taro"), QStringLiteral(" pw "), 3, true,
                                                    QStringLiteral("pop.example.jp"), 110,
                                                    QStringLiteral("taro"), QStringLiteral("秘密"), 300),
                                  *mail, QString(), QString(), 2, 0);
    const auto job = sender::TProjectFile::Load(path);
    EXPECT_EQ(job->MailServer.SmtpPassword, QStringLiteral(" pw "));
    EXPECT_EQ(job->MailServer.PopUserPassword, QStringLiteral("秘密"));
    EXPECT_EQ(job->MailData.Subject(), QStringLiteral("  先頭に空白"));
    EXPECT_EQ(job->MailData.Body(), QStringLiteral("  字下げ\r\n末尾 \r\n"));
}

} // namespace
