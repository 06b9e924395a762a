#include "ConvertAfterTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ConvertAfterTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keep the trash of these tests out of the user's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("xdg-data")));
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    QString Make(const QString& rel, const QByteArray& content = "mail") {
        const QString path = dir.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
};

// Received mail is named uniquely only within its own folder: a name already in the target folder
// gives the mail the first free name instead of leaving it to be converted again.
TEST_F(ConvertAfterTaskTest, MoveNeverOverwritesAndTakesTheFirstFreeName) {
    const QString a = Make("in1/x.eml", "first");
    const QString b = Make("in2/x.eml", "second");
    const QString c = Make("in3/x.eml", "third");
    const QString bare = Make("in1/noext", "bare");
    const QString missing = dir.filePath("in1/gone.eml");
    const QString target = dir.filePath("done/sub"); // made on demand, parents too
    Make("done/sub/noext", "already there");
    TConvertAfterTask task(TConvertAfterTask::MoveFolder, target);
    const QStringList files{a, b, missing, c, bare};
    EXPECT_FALSE(task.Execute({files, TDateTime()}));
    EXPECT_EQ(task.GetErrorMessage(), QStringLiteral("終了処理に失敗したファイルがあります。\r\n") + missing);
    const auto read = [&](const QString& name) {
        QFile f(target + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(read("x.eml"), "first");
    EXPECT_EQ(read("x (2).eml"), "second");
    EXPECT_EQ(read("x (3).eml"), "third");
    EXPECT_EQ(read("noext"), "already there");
    EXPECT_EQ(read("noext (2)"), "bare");
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_EQ(task.GetDescription(),
              QStringLiteral("変換したファイルを ") + target + QStringLiteral(" に移動する"));

    // A later run with nothing to do clears the old failure.
    const QStringList none;
    EXPECT_TRUE(task.Execute({none, TDateTime()}));
    EXPECT_TRUE(task.GetErrorMessage().isEmpty());

    // A folder that cannot be made fails every file, and each stays.
    const QString d = Make("in4/y.eml");
    Make("blocked", "a file where the folder would go");
    TConvertAfterTask blocked(TConvertAfterTask::MoveFolder, dir.filePath("blocked/sub"));
    const QStringList one{d};
    EXPECT_FALSE(blocked.Execute({one, TDateTime()}));
    EXPECT_TRUE(QFile::exists(d));
}

TEST_F(ConvertAfterTaskTest, RecycleAndDelete) {
    const QString a = Make("in/a.eml");
    const QString b = Make("in/b.eml");
    TConvertAfterTask trash(TConvertAfterTask::MoveRecycleBin, QString());
    const QStringList one{a, dir.filePath("in/none.eml")};
    EXPECT_FALSE(trash.Execute({one, TDateTime()}));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QDir(dir.filePath("xdg-data/Trash/files")).exists("a.eml"));
    EXPECT_EQ(trash.GetDescription(), QStringLiteral("変換したファイルをごみ箱に移動する"));

    TConvertAfterTask del(TConvertAfterTask::Delete, QString());
    const QStringList two{b};
    EXPECT_TRUE(del.Execute({two, TDateTime()}));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_FALSE(del.Execute({two, TDateTime()})); // a missing file fails
}

TEST_F(ConvertAfterTaskTest, KindsAndEquality) {
    EXPECT_EQ(TConvertAfterTask::CheckKind(1), 1);
    EXPECT_EQ(TConvertAfterTask::CheckKind(2), 2);
    EXPECT_EQ(TConvertAfterTask::CheckKind(3), 0);
    EXPECT_EQ(TConvertAfterTask::CheckKind(-1), 0);
    EXPECT_TRUE(TConvertAfterTask(0, "a") == TConvertAfterTask(0, "a"));
    EXPECT_TRUE(TConvertAfterTask(0, "a") != TConvertAfterTask(0, "A"));
    EXPECT_TRUE(TConvertAfterTask(1, "a") != TConvertAfterTask(0, "a"));
}

} // namespace
