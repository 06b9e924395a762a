#include "Tassoctra.h"
#include "IniFile.h"
#include "Paths.h"
#include "TkVantorInfo.h"
#include "UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteScript(const QString& path, const QString& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class AssoctraTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = tmp.filePath("inst all");
        ASSERT_TRUE(QDir().mkpath(dir));
        Platform::SetProgramDirForTesting(dir);
    }
    void TearDown() override {
        Platform::SetProgramDirForTesting(QString());
        TAssoctra::SetElevatorForTesting(QString());
    }
    // A stand-in association program that records its arguments and the job it was given.
    void StubProgram() {
        WriteScript(dir + "/Assoctra", "printf '%s\\n' \"$@\" > '" + tmp.filePath("args") + "'\ncp \"$1\" '" +
                                           tmp.filePath("job.ini") + "'");
    }
    QStringList Args() { return ReadText(tmp.filePath("args")).split('\n', Qt::SkipEmptyParts); }
    QStringList Lines(const QString& path) { return TMemIniFile(path).GetStrings(); }

    QTemporaryDir tmp;
    QString dir;
    TRecordingUserInteraction ui;
    TScopedUserInteraction scope{&ui};
};

TEST_F(AssoctraTest, JobFilesHoldExactlyTheKeys) {
    const QString job = tmp.filePath("job");
    TAssoctra::WriteRegisterFile(job, "/opt/my apps/keltramain", ".KLX", "Keltraファイル",
                                 "/opt/my apps/keltramain", 0, false);
    EXPECT_EQ(Lines(job), QStringList({"[EXT]", "EXT=.KLX", "COMMAND=\"/opt/my apps/keltramain\" \"%1\"",
                                       "FILE_TYPE=Keltraファイル", "ICON_FILE=/opt/my apps/keltramain",
                                       "ICON_INDEX=0", "[TASK]", "CLOSE=1", "COMMAND=1", "[USER]", "ALL=0"}));
    TAssoctra::WriteUnregisterFile(job, ".KLX", true);
    EXPECT_EQ(Lines(job),
              QStringList({"[EXT]", "EXT=.KLX", "[TASK]", "CLOSE=1", "COMMAND=2", "[USER]", "ALL=1"}));
}

TEST_F(AssoctraTest, CurrentUserJobStartsTheProgramAndDeletesTheJob) {
    StubProgram();
    SetFileAssociation(true, nullptr, ".KLX", "Keltraファイル", false);
    const QStringList args = Args();
    ASSERT_EQ(args.size(), 1);
    EXPECT_FALSE(QFile::exists(args[0]));
    const TMemIniFile job(tmp.filePath("job.ini"));
    EXPECT_EQ(job.ReadString("EXT", "COMMAND"), "\"" + Platform::ProgramPath() + "\" \"%1\"");
    EXPECT_EQ(job.ReadString("EXT", "ICON_FILE"), Platform::ProgramPath());
    EXPECT_EQ(job.ReadString("TASK", "COMMAND"), "1");
    EXPECT_TRUE(ui.Records().isEmpty());
}

TEST_F(AssoctraTest, AllUsersJobGoesThroughTheElevator) {
    StubProgram();
    const QString elevator = tmp.filePath("pkexec");
    WriteScript(elevator, "exec \"$@\"");
    TAssoctra::SetElevatorForTesting(elevator);
    SetFileAssociation(false, nullptr, ".KLX", "Keltraファイル", true);
    ASSERT_EQ(Args().size(), 1);
    EXPECT_EQ(TMemIniFile(tmp.filePath("job.ini")).ReadString("USER", "ALL"), "1");
    EXPECT_TRUE(ui.Records().isEmpty());

    // The user dismisses the authentication: said plainly, and the job is gone all the same.
    const int before = int(QDir(Platform::PrivateTempDir()).entryList(QDir::Files).size());
    WriteScript(elevator, "exit 126");
    SetFileAssociation(false, nullptr, ".KLX", "Keltraファイル", true);
    ASSERT_EQ(ui.Records().size(), 1);
    EXPECT_EQ(ui.Records()[0].kind, "warning");
    EXPECT_EQ(int(QDir(Platform::PrivateTempDir()).entryList(QDir::Files).size()), before);
}

TEST_F(AssoctraTest, MissingProgramDoesNothing) {
    const int before = int(QDir(Platform::PrivateTempDir()).entryList(QDir::Files).size());
    SetFileAssociation(true, nullptr, ".KLX", "Keltraファイル", false);
    EXPECT_TRUE(ui.Records().isEmpty());
    EXPECT_EQ(int(QDir(Platform::PrivateTempDir()).entryList(QDir::Files).size()), before);
}

TEST(KVantorInfoTest, ProductValues) {
    TkVantorInfo& info = TkVantorInfo::GetInstance();
    EXPECT_EQ(info.GetProjectFileExt(), ".KLX");
    EXPECT_TRUE(info.GetHomePage().startsWith("https://"));
    EXPECT_FALSE(info.GetValue(9).isEmpty());
    EXPECT_EQ(&info, &TkVantorInfo::GetInstance());
}

} // namespace
