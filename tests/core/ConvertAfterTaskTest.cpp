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

TEST_F(ConvertAfterTaskTest, MoveNeverOverwritesAndListsWhatFailed) {
    const QString a = Make("in1/x.eml", "first");
    const QString b = Make("in2/x.eml", "second");
    const QString missing = dir.filePath("in1/gone.eml");
    const QString target = dir.filePath("done/sub"); // made on demand, parents too
    TConvertAfterTask task(TConvertAfterTask::MoveFolder, target);
    const QStringList files{a, b, missing};
    EXPECT_FALSE(task.Execute({files, TDateTime()}));
    EXPECT_EQ(task.GetErrorMessage(),
              QStringLiteral("終了処理に失敗したファイルがあります。\r\n") + b + "\r\n" + missing);
    QFile moved(target + "/x.eml");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "first");
    EXPECT_TRUE(QFile::exists(b)); // left where it was
    EXPECT_EQ(task.GetDescription(),
              QStringLiteral("変換したファイルを ") + target + QStringLiteral(" に移動する"));

    // A later run with nothing to do clears the old failure.
    const QStringList none;
    EXPECT_TRUE(task.Execute({none, TDateTime()}));
    EXPECT_TRUE(task.GetErrorMessage().isEmpty());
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
