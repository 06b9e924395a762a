#include "TEmlReceiveWorker.h"
#include "Pop3TestServers.h"

#include "UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QList<QByteArray> Orders() {
    QList<QByteArray> mails;
    for (int i = 1; i <= 3; ++i)
        mails << QStringLiteral("From: shop@example.jp\r\nSubject: order %1\r\nX-Kind: %2\r\n\r\nbody %1\r\n")
                     .arg(i)
                     .arg(i == 2 ? "inquiry" : "order")
                     .toLatin1();
    return mails;
}

class EmlReceiveWorkerTest : public TDovecotSuite {
protected:
    QList<QByteArray> Messages() const override { return Orders(); }

    TMailReveiveConfig Settings(bool deleteMail) const {
        return TMailReveiveConfig(true, QStringLiteral("localhost"), server_->User(), server_->Password(),
                                  server_->PlainPort(), false, deleteMail,
                                  dir_.path() + QStringLiteral("/in"));
    }
    int Receive(TMailReveiveConfig& settings, QStringList* log = nullptr) {
        TEmlReceiveWorker worker(settings);
        worker.SetWorkingCopyDir(dir_.path() + QStringLiteral("/KeltraLOGS"));
        worker.SetOnLog([log](const QString& text, bool detail) {
            if (log && !detail)
                *log << text;
        });
        return worker.Run();
    }
    QStringList Saved() const { return QDir(dir_.path() + QStringLiteral("/in")).entryList(QDir::Files); }
    QStringList Copies() const {
        return QDir(dir_.path() + QStringLiteral("/KeltraLOGS")).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir_;
    TRecordingUserInteraction ui_;
    TScopedUserInteraction scope_{&ui_};
};

} // namespace

TEST_F(EmlReceiveWorkerTest, NewMailIsSavedRecordedAndDeletedThenNotFetchedAgain) {
    TMailReveiveConfig settings = Settings(true);
    QStringList log;
    EXPECT_EQ(Receive(settings, &log), 0);
    EXPECT_EQ(Saved().size(), 3);
    EXPECT_EQ(Copies(), (QStringList{"00002.eml", "00003.eml", "00004.eml"}));
    EXPECT_EQ(server_->MessageCount(), 0);
    const QStringList* known = settings.Uidl->GetUidl(settings.Pop3Config.GetUidlKey());
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->size(), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("3通の新着メールがあります。")));
    EXPECT_TRUE(log.contains(QStringLiteral("メールを削除しました。")));
}

TEST_F(EmlReceiveWorkerTest, MessagesLeftOnTheServerAreNotFetchedAgain) {
    TMailReveiveConfig settings = Settings(false);
    EXPECT_EQ(Receive(settings), 0);
    EXPECT_EQ(server_->MessageCount(), 3);
    QStringList log;
    EXPECT_EQ(Receive(settings, &log), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("0通の新着メールがあります。")));
    EXPECT_EQ(Saved().size(), 3);
}

TEST_F(EmlReceiveWorkerTest, FilterDecidesWhatIsSavedAndDeletedButEveryUidlIsRecorded) {
    TMailReveiveConfig settings = Settings(true);
    settings.FilterRules.push_back(
        TFilterRuleItem(-1, QStringLiteral("X-Kind"), QStringLiteral("inquiry"), 0, false, false, false));
    EXPECT_EQ(Receive(settings), 0);
    EXPECT_EQ(Saved().size(), 1);
    EXPECT_EQ(server_->MessageCount(), 2); // only the saved one was deleted
    EXPECT_EQ(settings.Uidl->GetUidl(settings.Pop3Config.GetUidlKey())->size(), 3);
}

TEST_F(EmlReceiveWorkerTest, WrongPasswordWarnsThreeTimesAsksAndLeavesTheStoreAlone) {
    TMailReveiveConfig settings = Settings(false);
    settings.Pop3Config.Password = QStringLiteral("wrong");
    ui_.QueueAnswer(IUserInteraction::Answer::No);
    EXPECT_EQ(Receive(settings), 2);
    int warnings = 0, questions = 0;
    for (const auto& r : ui_.Records()) {
        warnings += r.kind == "warning";
        questions += r.kind == "question";
    }
    EXPECT_EQ(warnings, 3);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(Saved().isEmpty());
    EXPECT_EQ(settings.Uidl->GetUidl(settings.Pop3Config.GetUidlKey()), nullptr);
}

TEST_F(EmlReceiveWorkerTest, DisabledAccountIsNotContactedAndStopEndsTheRun) {
    TMailReveiveConfig settings = Settings(false);
    settings.Pop3Config.Enabled = false;
    settings.Pop3Config.Port = 1; // nothing listens there
    EXPECT_EQ(Receive(settings), 0);

    TMailReveiveConfig on = Settings(false);
    TEmlReceiveWorker worker(on);
    worker.SetWorkingCopyDir(dir_.path() + QStringLiteral("/KeltraLOGS"));
    worker.Stop();
    EXPECT_EQ(worker.Run(), 2);
    EXPECT_TRUE(Saved().isEmpty());
}

TEST_F(EmlReceiveWorkerTest, WorkingCopiesAreTheUsersAlone) {
    const mode_t oldMask = ::umask(0022);
    TMailReveiveConfig settings = Settings(false);
    const int result = Receive(settings);
    ::umask(oldMask);
    ASSERT_EQ(result, 0);
    const QString folder = dir_.path() + QStringLiteral("/KeltraLOGS");
    const auto mode = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(folder), 0700u);
    ASSERT_EQ(Copies().size(), 3);
    for (const QString& copy : Copies())
        EXPECT_EQ(mode(folder + QLatin1Char('/') + copy), 0600u) << copy.toStdString();
}
