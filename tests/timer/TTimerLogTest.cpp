/*
 * Checks the scheduler's log and its settings, which share nothing but this file. The log tests
 * follow what a listener sees as lines are added and cleared. The settings tests point the
 * configuration folder at a temporary one before each test, so files are written and read back
 * there and not in the user's own settings.
 */
#include "TTimerLog.h"
#include "TVantorTimerConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Recorder : TTimerLogNotifyEvent {
    void OnChanged(TTimerLog* log) override { seen << log->GetLines().join('|'); }
    QStringList seen;
};

TEST(TTimerLogTest, LinesAndListeners) {
    TTimerLog log;
    log.Add("2026/12/17 10:00:00 変換処理を開始しました。");
    Recorder r;
    log.AddListener(&r);
    // Added twice on purpose: the listener still gets one call per change.
    log.AddListener(&r);
    log.AddError("x");
    EXPECT_EQ(r.seen, QStringList({"2026/12/17 10:00:00 変換処理を開始しました。|[ERROR]x"})) << "told once";
    log.Clear();
    log.RemoveListener(&r);
    log.Add("y");
    // Two calls: the error line, then the clearing, which is recorded as an empty string. "y" came
    // after the removal and went unseen.
    EXPECT_EQ(r.seen.size(), 2);
    EXPECT_EQ(r.seen.last(), "");
    EXPECT_EQ(log.GetLines(), QStringList({"y"}));
}

class TimerConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset variable gives a null array and an empty one does not. TearDown needs that
        // difference to restore either state.
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", tmp.path().toUtf8());
    }
    void TearDown() override {
        saved.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", saved);
    }
    QTemporaryDir tmp;
    QByteArray saved;
};

TEST_F(TimerConfigTest, FirstStartSaveAndReadBack) {
    TVantorTimerConfig config;
    EXPECT_EQ(config.GetFileName(), tmp.path() + "/Orbanis/KeltraTimer/KeltraTimer.ini");
    EXPECT_TRUE(QDir(tmp.path() + "/Orbanis/KeltraTimer").exists());
    // Creating the object makes the folder but no file. Load then has to cope with the missing
    // file and leaves the defaults.
    EXPECT_FALSE(QFile::exists(config.GetFileName()));
    config.Load();
    EXPECT_FALSE(config.GetInTaskTray() || config.GetStartupMinimized() || config.GetStartTimer() ||
                 config.GetOpenFile());
    EXPECT_EQ(config.GetLastFile(), "");

    // Another section of the file survives a save.
    QFile other(config.GetFileName());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[INFO]\r\nKeep=1\r\n");
    other.close();
    config.SetStartTimer(true);
    config.SetLastFile("/home/taro/毎日.KPG");
    config.Save();
    // A second object, so the values must come from the file and not from memory.
    TVantorTimerConfig back;
    back.Load();
    EXPECT_TRUE(back.GetStartTimer());
    EXPECT_FALSE(back.GetInTaskTray());
    EXPECT_EQ(back.GetLastFile(), "/home/taro/毎日.KPG");
    QFile f(config.GetFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("[INFO]\r\nKeep=1"));
}

TEST_F(TimerConfigTest, StartupEntryIsMadeAndRemoved) {
    EXPECT_FALSE(TVantorTimerConfig::HasStartupEntry());
    TVantorTimerConfig::SetStartupEntry(true, "/opt/my apps/keltra/keltratimer");
    ASSERT_TRUE(TVantorTimerConfig::HasStartupEntry());
    QFile f(TVantorTimerConfig::StartupEntryPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The path contains a blank, so it must be quoted or the part after the blank would be taken
    // for an argument.
    EXPECT_TRUE(f.readAll().contains("Exec=\"/opt/my apps/keltra/keltratimer\"\n"));
    f.close();
    TVantorTimerConfig::SetStartupEntry(false, QString());
    EXPECT_FALSE(TVantorTimerConfig::HasStartupEntry());
}

} // namespace
