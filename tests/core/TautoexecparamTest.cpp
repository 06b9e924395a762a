/*
 * Checks how the arguments of an unattended run are read, judged and written. Parse fills one
 * shared object that GetInstance returns, and FreeInstance drops it so that one test's arguments
 * don't reach the next. CheckArguments looks at the same kind of list and answers with a message,
 * which is empty when a run is possible. In the other direction, MakeBatchLine and MakeBatchScript
 * turn paths and options into shell text. The last test runs such a script and compares the
 * arguments that arrive, byte for byte.
 */
#include "Tautoexecparam.h"
#include "DateTime.h"
#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ParseCase {
    QStringList args;
    QString project, csv;
    int saveType;
    bool backup;
    int encoding;
};

// GoogleTest finds this function by the argument's type and uses it to print a case, for example
// as [a.KLX] [o.csv].
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '[' << c.args.join("] [").toStdString() << ']';
}

class AutoExecParseTest : public ::testing::TestWithParam<ParseCase> {
protected:
    void TearDown() override { TAutoExecParam::FreeInstance(); }
};

TEST_P(AutoExecParseTest, ReadsTheArgumentsAfterTheSwitch) {
    const ParseCase& c = GetParam();
    TAutoExecParam::Parse(c.args);
    const TAutoExecParam& p = TAutoExecParam::GetInstance();
    EXPECT_TRUE(p.IsAutoExec());
    EXPECT_EQ(p.GetProjectFile(), c.project);
    EXPECT_EQ(p.GetCsvFile(), c.csv);
    EXPECT_EQ(p.GetSaveType(), c.saveType);
    EXPECT_EQ(p.GetMakeBackup(), c.backup);
    EXPECT_EQ(p.GetFileEncoding(), c.encoding);
}

// Text that is no number reads as 0 for the save type and the encoding, as with x and utf8. The
// backup is on for 1, for yes and even for an empty argument, but off for 0 or when it is left
// out. Arguments after the fifth leave these values alone.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, AutoExecParseTest,
    ::testing::Values(
        ParseCase{{}, "", "", 0, false, 0}, ParseCase{{"/p/a.KLX"}, "/p/a.KLX", "", 0, false, 0},
        ParseCase{{"/p/a b.KLX", "/o/c d.csv"}, "/p/a b.KLX", "/o/c d.csv", 0, false, 0},
        ParseCase{{"a.KLX", "o.csv", "1", "1", "1"}, "a.KLX", "o.csv", 1, true, 1},
        ParseCase{{"a.KLX", "o.csv", "x", "yes", "utf8"}, "a.KLX", "o.csv", 0, true, 0},
        ParseCase{{"a.KLX", "o.csv", "1", "", "1"}, "a.KLX", "o.csv", 1, true, 1},
        ParseCase{{"a.KLX", "o.csv", "1", "0", "1", "/minimize", "extra"}, "a.KLX", "o.csv", 1, false, 1},
        // A date switch in second place is also taken as the CSV path.
        ParseCase{{"a.KLX", "-load:continue=2024/1/2"}, "a.KLX", "-load:continue=2024/1/2", 0, false, 0}));

TEST(AutoExecParamTest, DefaultObjectIsNoUnattendedRun) {
    TAutoExecParam::Parse({"a.KLX", "o.csv"});
    EXPECT_TRUE(TAutoExecParam::GetInstance().IsAutoExec());
    TAutoExecParam::FreeInstance();
    // After FreeInstance this is a fresh object that carries nothing over from the Parse call
    // above.
    const TAutoExecParam& p = TAutoExecParam::GetInstance();
    EXPECT_FALSE(p.IsAutoExec());
    EXPECT_TRUE(p.GetProjectFile().isEmpty());
    EXPECT_EQ(p.GetLoadCondition(), nullptr);
}

TEST(AutoExecParamTest, LastLoadContinueArgumentDecides) {
    TAutoExecParam::Parse({"a.KLX", "o.csv", "0", "0", "0", "-load:continue=2024/03/05 10:20:30"});
    const TLoadMailCondition* c = TAutoExecParam::GetInstance().GetLoadCondition();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->LoadDateType, TLoadMailCondition::ldtContinue);
    EXPECT_DOUBLE_EQ(c->LoadDateFrom.Value(), StrToDateTime("2024/03/05 10:20:30").Value());
    EXPECT_TRUE(c->IsCheckDate);
    EXPECT_TRUE(c->GetFilterRules().empty());

    // The last switch wins even when its date can't be read: yesterday cancels the readable date
    // before it, and no condition is left.
    TAutoExecParam::Parse({"a.KLX", "o.csv", "-load:continue=2024/03/05", "-load:continue=yesterday"});
    EXPECT_EQ(TAutoExecParam::GetInstance().GetLoadCondition(), nullptr);
    // The switch is matched with case.
    TAutoExecParam::Parse({"a.KLX", "o.csv", "-LOAD:continue=2024/03/05"});
    EXPECT_EQ(TAutoExecParam::GetInstance().GetLoadCondition(), nullptr);
    TAutoExecParam::FreeInstance();
}

// CheckArguments is stricter than Parse. A date switch in second place counts here as a missing
// CSV file, while Parse takes it as the path. A date that can't be read, such as 2024/13/40 with
// its month 13, is reported together with its switch.
TEST(AutoExecParamTest, ArgumentsThatCannotMakeARunAreNamed) {
    const QString noCsv = QStringLiteral("CSVファイルが指定されていません。");
    const struct {
        QStringList args;
        QString problem; // the start of the answer; empty: the arguments make a run
    } cases[] = {
        {{"a.KLX", "o.csv"}, ""},
        {{"a.KLX", "o.csv", "1", "1", "1", "-load:continue=2024/03/05 10:20:30", "/minimize"}, ""},
        {{"a.KLX", "o.csv", "x", "yes", "utf8"}, ""}, // read leniently, as documented
        {{}, QStringLiteral("プロジェクトファイルとCSVファイルが指定されていません。")},
        {{"", ""}, QStringLiteral("プロジェクトファイルとCSVファイルが指定されていません。")},
        {{"a.KLX"}, noCsv},
        {{"a.KLX", ""}, noCsv},
        {{"a.KLX", "-load:continue=2024/03/05"}, noCsv},
        {{"a.KLX", "o.csv", "0", "0", "0", "-load:continue=yesterday"},
         QStringLiteral("-load:continue=yesterday の日時を読み取れません。")},
        {{"a.KLX", "o.csv", "-load:continue="}, QStringLiteral("-load:continue= の日時を読み取れません。")},
        {{"a.KLX", "o.csv", "-load:continue=2024/13/40"}, QStringLiteral("-load:continue=2024/13/40 の")},
    };
    for (const auto& c : cases) {
        const QString problem = TAutoExecParam::CheckArguments(c.args);
        // An empty expectation needs its own comparison, because any text starts with an empty
        // string and startsWith would always pass.
        if (c.problem.isEmpty())
            EXPECT_EQ(problem, "") << c.args.join(' ').toStdString();
        else
            EXPECT_TRUE(problem.startsWith(c.problem)) << problem.toStdString();
    }
}

TEST(AutoExecParamTest, BatchLineQuotesEveryArgumentForTheShell) {
    EXPECT_EQ(TAutoExecParam::MakeBatchLine("/p/a.KLX", "/o/out.csv", 1, true, 0, false),
              "'/p/a.KLX' '/o/out.csv' '1' '1' '0'");
    // Inside single quotes the shell treats only the single quote itself as special. So it's
    // becomes 'it'\''s': close the quotes, add an escaped quote, open them again. Double quotes
    // pass through as they are.
    EXPECT_EQ(TAutoExecParam::MakeBatchLine("/p/it's.KLX", "o\"x\".csv", 0, false, 1, true),
              "'/p/it'\\''s.KLX' 'o\"x\".csv' '0' '0' '1' '/minimize'");
    // Line breaks and tabs in a path are refused with an exception instead of being quoted.
    EXPECT_THROW(TAutoExecParam::MakeBatchLine("/p/a\nrm -rf x.KLX", "o.csv", 0, false, 0, false),
                 EArgumentException);
    EXPECT_THROW(TAutoExecParam::MakeBatchLine("a.KLX", QString("o\tc.csv"), 0, false, 0, false),
                 EArgumentException);
}

// The script, run by sh, hands the stand-in program exactly the intended arguments, whatever the
// paths hold.
TEST(AutoExecParamTest, BatchScriptRunsTheIntendedCommandLine) {
    QTemporaryDir tmp;
    // Unquoted, or in double quotes, this name would make the shell run touch and expand $HOME.
    // The files pwned and pwned2 would then appear.
    const QString dir = tmp.filePath("it's $(touch pwned) `touch pwned2` \"日本語\" $HOME");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString program = dir + "/keltra main";
    const QString out = tmp.filePath("args.bin");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A zero byte ends each argument, since it is the one byte that an argument can't contain.
        // A newline could be part of a path.
        f.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ARGS_OUT\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString project = dir + "/案件 'A' $(id).KLX";
    const QString csv = tmp.filePath("out; rm -rf ~ `x` \\ \"q\".csv");
    const QString script = tmp.filePath("run.sh");
    TAutoExecParam::SaveBatchFile(script,
                                  TAutoExecParam::MakeBatchScript(program, project, csv, 1, true, 1, true));
    // sh gets the script as an argument below and would run it without the execute bit, so the bit
    // is checked separately.
    EXPECT_TRUE(QFileInfo(script).isExecutable());

    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The output path travels in the environment, which keeps it out of the arguments under test.
    env.insert("ARGS_OUT", out);
    sh.setProcessEnvironment(env);
    // touch would create its files relative to this directory, which is where the checks at the
    // end look for them.
    sh.setWorkingDirectory(tmp.path());
    sh.start("/bin/sh", {script});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();

    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> got = f.readAll().split('\0');
    ASSERT_FALSE(got.isEmpty());
    // The output ends with a zero byte, so split leaves an empty piece after the last argument.
    got.removeLast();
    // The script puts the switch -a in front of the arguments that Parse reads.
    const QList<QByteArray> want{"-a", project.toUtf8(), csv.toUtf8(), "1", "1", "1", "/minimize"};
    EXPECT_EQ(got, want);
    EXPECT_FALSE(QFile::exists(tmp.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("pwned2")));
}

} // namespace
