/*
 * Checks how a change of file association is handed to a separate program, and what the user is
 * told once it ends. The fixture points the program directory at a temporary folder, where
 * StubProgram puts a shell script under the program's name. The script copies its arguments and
 * its job file out, because the job itself is deleted after the run. The tests then compare those
 * copies and the messages caught by the recording user interaction. The program directory and the
 * elevator are set through static calls and would outlive a test, so TearDown resets both.
 */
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

// A file that is missing or can't be opened reads as an empty string. Args() is then an empty
// list, and the size checks in the tests fail before an element is used.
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
        // The blank in the name would split the program's path in two wherever it was passed on
        // unquoted.
        dir = tmp.filePath("inst all");
        ASSERT_TRUE(QDir().mkpath(dir));
        Platform::SetProgramDirForTesting(dir);
    }
    void TearDown() override {
        Platform::SetProgramDirForTesting(QString());
        TAssoctra::SetElevatorForTesting(QString());
    }
    // A stand-in association program that records its arguments and the job it was given (its last
    // argument), and then does what the test asks.
    void StubProgram(const QString& then = QString()) {
        // The shell expands $# before eval runs, so with two arguments the line becomes job=${2},
        // the last one. The copies are made before the test's own commands, because those may exit
        // or kill the script.
        WriteScript(dir + "/Assoctra", "printf '%s\\n' \"$@\" > '" + tmp.filePath("args") +
                                           "'\neval job=\\${$#}\ncp \"$job\" '" + tmp.filePath("job.ini") +
                                           "'\n" + then);
    }
    // The text ends with a newline; skipping empty parts keeps that from counting as one more
    // argument.
    QStringList Args() { return ReadText(tmp.filePath("args")).split('\n', Qt::SkipEmptyParts); }
    QStringList Lines(const QString& path) { return TMemIniFile(path).GetStrings(); }

    QTemporaryDir tmp;
    QString dir;
    TRecordingUserInteraction ui;
    // Declared after ui so that it is destroyed first, while the object it points at still exists.
    TScopedUserInteraction scope{&ui};
};

TEST_F(AssoctraTest, JobFilesHoldExactlyTheKeys) {
    const QString job = tmp.filePath("job");
    TAssoctra::WriteRegisterFile(job, "/opt/my apps/keltramain", ".KLX", "Keltraファイル",
                                 "/opt/my apps/keltramain", 0, false);
    // The program path is quoted in COMMAND, where the file name follows it, but stands bare in
    // ICON_FILE.
    EXPECT_EQ(Lines(job), QStringList({"[EXT]", "EXT=.KLX", "COMMAND=\"/opt/my apps/keltramain\" \"%1\"",
                                       "FILE_TYPE=Keltraファイル", "ICON_FILE=/opt/my apps/keltramain",
                                       "ICON_INDEX=0", "[TASK]", "CLOSE=1", "COMMAND=1", "[USER]", "ALL=0"}));
    // Written over the register job at the same path. Comparing all lines shows that nothing of
    // the first job stays behind in [EXT].
    TAssoctra::WriteUnregisterFile(job, ".KLX", true);
    EXPECT_EQ(Lines(job),
              QStringList({"[EXT]", "EXT=.KLX", "[TASK]", "CLOSE=1", "COMMAND=2", "[USER]", "ALL=1"}));
}

TEST_F(AssoctraTest, CurrentUserJobStartsTheProgramAndDeletesTheJob) {
    StubProgram();
    SetFileAssociation(true, nullptr, ".KLX", "Keltraファイル", false);
    const QStringList args = Args();
    ASSERT_EQ(args.size(), 1);
    // The script could still copy this file, so it was deleted after the program had read it.
    EXPECT_FALSE(QFile::exists(args[0]));
    const TMemIniFile job(tmp.filePath("job.ini"));
    EXPECT_EQ(job.ReadString("EXT", "COMMAND"), "\"" + Platform::ProgramPath() + "\" \"%1\"");
    EXPECT_EQ(job.ReadString("EXT", "ICON_FILE"), Platform::ProgramPath());
    EXPECT_EQ(job.ReadString("TASK", "COMMAND"), "1");
    EXPECT_TRUE(ui.Records().isEmpty());

    // An end the program could not tell itself is told here.
    StubProgram("kill -SEGV $$");
    // $$ is the script's own process id, so the script dies of SIGSEGV, which is signal 11.
    SetFileAssociation(true, nullptr, ".KLX", "Keltraファイル", false);
    ASSERT_EQ(ui.Records().size(), 1);
    EXPECT_EQ(ui.Records()[0].message, "Assoctra が異常終了しました（シグナル 11）。");
}

// pkexec gives the program no display: it goes as the worker that needs none, and whatever way the
// worker ends is told, with its reason.
TEST_F(AssoctraTest, AllUsersJobGoesToTheWorkerThroughTheElevatorAndEveryEndIsTold) {
    const QString elevator = tmp.filePath("pkexec");
    // exec replaces the shell with the worker, so the worker's exit code or signal reaches the
    // caller unchanged.
    WriteScript(elevator, "exec \"$@\"");
    TAssoctra::SetElevatorForTesting(elevator);
    const QString failed = QStringLiteral("すべてのユーザーの関連付けを変更できませんでした。\n");
    // What the worker printed, on either output, is the reason shown. Without any output the exit
    // code or the signal takes its place.
    const struct {
        const char* worker;
        const char* kind;
        QString message;
    } cases[] = {
        {"echo 関連づけを登録しました。", "information", QStringLiteral("関連づけを登録しました。")},
        {"echo 拡張子に間違いがあります。; exit 1", "warning",
         failed + QStringLiteral("拡張子に間違いがあります。")},
        {"echo 'no words of its own' >&2; exit 3", "warning", failed + QStringLiteral("no words of its own")},
        {"exit 5", "warning", failed + QStringLiteral("終了コード 5")},
        {"kill -SEGV $$", "warning", failed + QStringLiteral("Assoctra が異常終了しました（シグナル 11）。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.worker);
        StubProgram(QString::fromUtf8(c.worker));
        ui.Clear();
        SetFileAssociation(false, nullptr, ".KLX", "Keltraファイル", true);
        const QStringList args = Args();
        ASSERT_EQ(args.size(), 2);
        EXPECT_EQ(args[0], TAssoctra::kAllUsersSwitch);
        EXPECT_FALSE(QFile::exists(args[1])); // the job is gone after the run
        EXPECT_EQ(TMemIniFile(tmp.filePath("job.ini")).ReadString("USER", "ALL"), "1");
        ASSERT_EQ(ui.Records().size(), 1);
        EXPECT_EQ(ui.Records()[0].kind, c.kind);
        EXPECT_EQ(ui.Records()[0].message, c.message);
    }

    // The user dismisses the authentication: said plainly, and the job is gone all the same.
    const int before = int(QDir(Platform::PrivateTempDir()).entryList(QDir::Files).size());
    WriteScript(elevator, "exit 126");
    ui.Clear();
    SetFileAssociation(false, nullptr, ".KLX", "Keltraファイル", true);
    ASSERT_EQ(ui.Records().size(), 1);
    EXPECT_EQ(ui.Records()[0].kind, "warning");
    EXPECT_TRUE(ui.Records()[0].message.startsWith("管理者権限で実行できなかった"));
    EXPECT_EQ(int(QDir(Platform::PrivateTempDir()).entryList(QDir::Files).size()), before);
}

// No StubProgram call here, so the program directory is empty. Neither a message nor a leftover
// job file may result.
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
