/*
 * Runs small shell scripts through TCommandExec and checks what reaches the child process, when
 * IsFinished turns true and which exit code is kept. A test builds its script with script(),
 * starts it with Execute and then usually polls through waitFinished, so the tests spend real time
 * waiting. The last constructor argument is the time limit and decides how IsFinished behaves
 * while the child still runs.
 */
#include "CommandExec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>

namespace {

class CommandExecTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // A script in a folder whose path holds blanks and characters a shell would act on.
    QString script(const QString& body) {
        const QString dir = tmp.filePath("my $(touch pwned) `x` dir");
        QDir().mkpath(dir);
        const QString path = dir + "/run me.sh";
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        // Linux refuses to execute a file that is still open for writing, so the handle must be
        // gone before a test starts the script.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Polls every 10 ms and returns false once maxMs has passed. IsFinished may itself block, so
    // the wait can overrun maxMs by one call. elapsed is written only on success.
    bool waitFinished(TCommandExec& c, int maxMs, qint64* elapsed = nullptr) {
        QElapsedTimer t;
        t.start();
        while (!c.IsFinished()) {
            if (t.elapsed() > maxMs)
                return false;
            QThread::msleep(10);
        }
        if (elapsed)
            *elapsed = t.elapsed();
        return true;
    }
};

TEST_F(CommandExecTest, RunsTheProgramWithItsArgumentsInItsFolder) {
    const QString out = tmp.filePath("out.txt");
    // The script records its folder, then each argument followed by a bar, so one file shows both
    // the working directory and the exact argument borders.
    const QString prog = script("pwd > \"$1\"; printf '%s|' \"$@\" >> \"$1\"");
    TCommandExec c(prog, QStringList{out, "a b", "$(id)", "日本語"}, 10, -1);
    EXPECT_TRUE(c.IsFinished()); // nothing started yet
    ASSERT_TRUE(c.Execute());
    ASSERT_TRUE(waitFinished(c, 5000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text, QFileInfo(prog).absolutePath() + "\n" + out + "|a b|$(id)|日本語|");
    EXPECT_FALSE(QFile::exists(tmp.filePath("pwned")));
    EXPECT_EQ(c.GetWorkingDirectory(), QFileInfo(prog).absolutePath());
}

TEST_F(CommandExecTest, ArgumentTextIsSplitWithoutAShell) {
    const QString out = tmp.filePath("o.txt");
    TCommandExec c(script("printf '%s|' \"$@\" > '" + out + "'"), "\"a b\" c;touch x", 10, -1);
    EXPECT_EQ(c.GetArguments(), QStringList({"a b", "c;touch", "x"}));
    ASSERT_TRUE(c.Execute());
    ASSERT_TRUE(waitFinished(c, 5000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "a b|c;touch|x|");
    EXPECT_TRUE(c.MakeCommandLine().startsWith('"'));
}

TEST_F(CommandExecTest, TimeOutsAndFailures) {
    // exec replaces the shell with sleep, so the process id belongs to the sleeper itself and
    // SIGTERM ends it.
    const QString sleeper = script("exec sleep 30");
    {
        TCommandExec noWait(sleeper, QStringList{}, 10, 0);
        ASSERT_TRUE(noWait.Execute());
        EXPECT_TRUE(noWait.IsFinished());
        ::kill(noWait.GetProcessId(), SIGTERM);
    }
    {
        TCommandExec limited(sleeper, QStringList{}, 10, 1);
        ASSERT_TRUE(limited.Execute());
        const pid_t pid = limited.GetProcessId();
        EXPECT_FALSE(limited.IsFinished());
        qint64 elapsed = 0;
        ASSERT_TRUE(waitFinished(limited, 5000, &elapsed));
        // The limit of 1 means about a second; 700 leaves slack because the clock starts only
        // after Execute and a first IsFinished call.
        EXPECT_GE(elapsed, 700);
        EXPECT_EQ(::kill(pid, 0), 0); // still running: the runner never stops it
        EXPECT_EQ(limited.GetExitCode(), -1);
        ::kill(pid, SIGTERM);
    }
    {
        TCommandExec quick(script("exit 3"), QStringList{}, 10, 20);
        ASSERT_TRUE(quick.Execute());
        qint64 elapsed = 0;
        ASSERT_TRUE(waitFinished(quick, 5000, &elapsed));
        EXPECT_LT(elapsed, 3000); // an ended child is not waited for until the limit
        EXPECT_EQ(quick.GetExitCode(), 3);
    }
    TCommandExec missing(tmp.filePath("no-such-program"), QStringList{}, 10, -1);
    EXPECT_FALSE(missing.Execute());
    EXPECT_TRUE(missing.IsFinished());
}

TEST_F(CommandExecTest, NegativeTimeOutPollsAtMostATenthOfASecond) {
    TCommandExec c(script("sleep 1"), QStringList{}, 10, -1);
    ASSERT_TRUE(c.Execute());
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(c.IsFinished());
    // The script sleeps for a second, so returning within 500 ms shows that the call did not wait
    // for the child to end.
    EXPECT_LT(t.elapsed(), 500);
    ASSERT_TRUE(waitFinished(c, 5000));
}

} // namespace
