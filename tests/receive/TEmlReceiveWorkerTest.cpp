/*
 * Runs TEmlReceiveWorker against POP3 servers and checks it from outside: the value Run() returns,
 * the files in its folders, the UIDL store in the settings, what the user was shown and which
 * commands the server got. One fixture shares a dovecot whose mailbox is refilled before each
 * test; the other leaves each test to script its own server. What one run knows of an earlier one
 * sits in the settings object and the folders, since each run gets a new worker. A test that plays
 * two runs therefore passes the same settings twice.
 */
#include "TEmlReceiveWorker.h"
#include "Pop3TestServers.h"

#include "UserInteraction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <sys/stat.h>

namespace {

// The first arg() fills both %1 places and the second fills %2. For i = 2 this gives "order 2",
// "X-Kind: inquiry" and "body 2", so a filter on X-Kind can single out exactly one of the three
// mails.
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
    // The base SetUp() puts these into the mailbox before each test, so deletions by one test do
    // not reach the next.
    QList<QByteArray> Messages() const override { return Orders(); }

    // Recorded UIDLs are read back through the returned object, so a later run knows them only if
    // it is given the same object, not a second Settings() result.
    TMailReveiveConfig Settings(bool deleteMail) const {
        return TMailReveiveConfig(true, QStringLiteral("localhost"), server_->User(), server_->Password(),
                                  server_->PlainPort(), false, deleteMail,
                                  dir_.path() + QStringLiteral("/in"));
    }
    // The worker lasts for one call. Detail lines are dropped, and with a null log the others are
    // too, so the callback has to test the pointer.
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
    // Sorted by name, so that the result can be compared with a literal list.
    QStringList Copies() const {
        return QDir(dir_.path() + QStringLiteral("/KeltraLOGS")).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir_;
    // Must stay declared before scope_, which holds its address: members are destroyed in reverse
    // order, so the scope ends while the recorder still exists.
    TRecordingUserInteraction ui_;
    TScopedUserInteraction scope_{&ui_};
};

} // namespace

TEST_F(EmlReceiveWorkerTest, NewMailIsSavedRecordedAndDeletedThenNotFetchedAgain) {
    TMailReveiveConfig settings = Settings(true);
    QStringList log;
    EXPECT_EQ(Receive(settings, &log), 0);
    EXPECT_EQ(Saved().size(), 3);
    // The numbering expected of the copies starts at 2, so three mails give 00002 to 00004.
    EXPECT_EQ(Copies(), (QStringList{"00002.eml", "00003.eml", "00004.eml"}));
    EXPECT_EQ(server_->MessageCount(), 0);
    // GetUidl() gives null for an account with no list, hence the ASSERT before the pointer is
    // used.
    const QStringList* known = settings.Uidl->GetUidl(settings.Pop3Config.GetUidlKey());
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->size(), 3);
    // contains() compares whole entries, so the worker's wording must match exactly: here "there
    // are 3 new mails", then "deleted the mails".
    EXPECT_TRUE(log.contains(QStringLiteral("3通の新着メールがあります。")));
    EXPECT_TRUE(log.contains(QStringLiteral("メールを削除しました。")));
}

TEST_F(EmlReceiveWorkerTest, MessagesLeftOnTheServerAreNotFetchedAgain) {
    TMailReveiveConfig settings = Settings(false);
    EXPECT_EQ(Receive(settings), 0);
    EXPECT_EQ(server_->MessageCount(), 3);
    QStringList log;
    EXPECT_EQ(Receive(settings, &log), 0);
    // "There are 0 new mails": all three are still listed by the server, but their UIDLs were
    // recorded by the first run.
    EXPECT_TRUE(log.contains(QStringLiteral("0通の新着メールがあります。")));
    EXPECT_EQ(Saved().size(), 3);
}

TEST_F(EmlReceiveWorkerTest, FilterDecidesWhatIsSavedAndDeletedButEveryUidlIsRecorded) {
    TMailReveiveConfig settings = Settings(true);
    settings.FilterRules.push_back(
        TFilterRuleItem(-1, QStringLiteral("X-Kind"), QStringLiteral("inquiry"), 0, false, false, false));
    EXPECT_EQ(Receive(settings), 0);
    // Only mail 2 has X-Kind "inquiry": one file is saved, 3 - 1 = 2 messages stay on the server,
    // and all 3 UIDLs are recorded, so the unwanted ones count as seen too.
    EXPECT_EQ(Saved().size(), 1);
    EXPECT_EQ(server_->MessageCount(), 2); // only the saved one was deleted
    EXPECT_EQ(settings.Uidl->GetUidl(settings.Pop3Config.GetUidlKey())->size(), 3);
}

TEST_F(EmlReceiveWorkerTest, WrongPasswordWarnsThreeTimesAsksAndLeavesTheStoreAlone) {
    TMailReveiveConfig settings = Settings(false);
    settings.Pop3Config.Password = QStringLiteral("wrong");
    // Queued before the run because the worker asks from inside Run(). After the No the run ends
    // with 2.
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
    // Null rather than an empty list: a failed login must not even create an entry for the
    // account.
    EXPECT_EQ(settings.Uidl->GetUidl(settings.Pop3Config.GetUidlKey()), nullptr);
}

TEST_F(EmlReceiveWorkerTest, DisabledAccountIsNotContactedAndStopEndsTheRun) {
    TMailReveiveConfig settings = Settings(false);
    settings.Pop3Config.Enabled = false;
    // A connection attempt to this port would fail, so the 0 below shows that a disabled account
    // is skipped and counts as success.
    settings.Pop3Config.Port = 1; // nothing listens there
    EXPECT_EQ(Receive(settings), 0);

    TMailReveiveConfig on = Settings(false);
    TEmlReceiveWorker worker(on);
    worker.SetWorkingCopyDir(dir_.path() + QStringLiteral("/KeltraLOGS"));
    // Stopping before Run() avoids a race with a second thread. It also requires that Run() does
    // not clear an earlier stop request.
    worker.Stop();
    EXPECT_EQ(worker.Run(), 2);
    EXPECT_TRUE(Saved().isEmpty());
}

TEST_F(EmlReceiveWorkerTest, WorkingCopiesAreTheUsersAlone) {
    // With this mask, default modes would come out as 0755 for folders and 0644 for files, so 0700
    // and 0600 below can only come from the worker's own care.
    const mode_t oldMask = ::umask(0022);
    TMailReveiveConfig settings = Settings(false);
    // The result is kept and asserted only after the mask is restored: the mask belongs to the
    // whole process, and a failing ASSERT leaves the test at once.
    const int result = Receive(settings);
    ::umask(oldMask);
    ASSERT_EQ(result, 0);
    const QString folder = dir_.path() + QStringLiteral("/KeltraLOGS");
    // EXPECT, because ASSERT cannot be used in a function that returns a value. A failed stat
    // leaves the zeroed mode, which matches neither expected value.
    const auto mode = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(folder), 0700u);
    // Without this check the loop would pass on an empty folder.
    ASSERT_EQ(Copies().size(), 3);
    for (const QString& copy : Copies())
        EXPECT_EQ(mode(folder + QLatin1Char('/') + copy), 0600u) << copy.toStdString();
}

namespace {

// The same receiving against a scripted server, for answers dovecot will not give.
class ScriptedReceiveTest : public ::testing::Test {
protected:
    // This fixture does not derive from TDovecotSuite, so it has to create the application object
    // itself.
    void SetUp() override { EnsureCoreApplication(); }

    // The port comes from the server, so the server must be built before the settings.
    TMailReveiveConfig Settings(const TFakePop3Server& s, bool deleteMail) const {
        TMailReveiveConfig settings(true, QStringLiteral("127.0.0.1"), QStringLiteral("user"),
                                    QStringLiteral("pw"), s.Port(), false, deleteMail, Path("in"));
        settings.MAIL_BACKUP_DIR = Path("backup");
        return settings;
    }
    int Receive(TMailReveiveConfig& settings, std::function<void()> onRecorded = {}) {
        TEmlReceiveWorker worker(settings);
        worker.SetWorkingCopyDir(Path("KeltraLOGS"));
        worker.SetOnUidlRecorded(std::move(onRecorded));
        return worker.Run();
    }
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    // Hidden files are left out, which the test of a failing store relies on.
    QStringList Saved() const { return QDir(Path("in")).entryList(QDir::Files); }
    // Counts exact matches over the whole command line.
    int Count(const QList<QByteArray>& commands, const QByteArray& command) const {
        return int(commands.count(command));
    }
    QStringList Records(const char* kind) const {
        QStringList texts;
        for (const auto& r : ui_.Records())
            if (r.kind == kind)
                texts << r.message;
        return texts;
    }

    QTemporaryDir dir_;
    TRecordingUserInteraction ui_;
    TScopedUserInteraction scope_{&ui_};
};

} // namespace

TEST_F(ScriptedReceiveTest, RefusedMessageIsReportedAndDoesNotBlockTheOthers) {
    // Declared before the server, whose handler refers to it: locals are destroyed in reverse
    // order, so it outlasts the server.
    const TFakePop3Server::Handler mailbox = TFakePop3Server::Mailbox(Orders());
    TFakePop3Server s([&mailbox](const QByteArray& c) -> QByteArray {
        return c == "RETR 2" ? "-ERR cannot read this one\r\n" : mailbox(c);
    });
    TMailReveiveConfig settings = Settings(s, true);
    const QString key = settings.Pop3Config.GetUidlKey();
    QStringList firstRecorded;
    // The callback copies the store on its first call only; later calls find the list filled and
    // leave it alone.
    EXPECT_EQ(Receive(settings,
                      [&] {
                          if (firstRecorded.isEmpty())
                              firstRecorded = *settings.Uidl->GetUidl(key);
                      }),
              0);
    // The first message was recorded as soon as it was saved, before the refusal.
    EXPECT_EQ(firstRecorded, QStringList{"uid1"});
    // uid2 is absent because a refused message must stay unknown to the store, or the next run
    // would not ask for it.
    EXPECT_EQ(*settings.Uidl->GetUidl(key), (QStringList{"uid1", "uid3"}));
    EXPECT_EQ(Saved().size(), 2);
    const QList<QByteArray> commands = s.Commands();
    EXPECT_EQ(Count(commands, "RETR 1"), 1);
    // Only the refused message is asked for repeatedly; RETR 1 and RETR 3 are sent once each, so
    // the retries skip what was already saved.
    EXPECT_EQ(Count(commands, "RETR 2"), TEmlReceiveWorker::kMaxMessageFailures);
    EXPECT_EQ(Count(commands, "RETR 3"), 1);
    // Both saved messages are deleted, the one saved in the failed attempt too; the refused one stays.
    EXPECT_EQ(Count(commands, "DELE 1"), 1);
    EXPECT_EQ(Count(commands, "DELE 3"), 1);
    EXPECT_EQ(Count(commands, "DELE 2"), 0);
    EXPECT_TRUE(Records("question").isEmpty());
    const QStringList warnings = Records("warning");
    ASSERT_FALSE(warnings.isEmpty());
    // The last warning must say that one mail could not be received.
    EXPECT_TRUE(warnings.last().contains(QStringLiteral("受信できなかったメールが1通あります。")))
        << warnings.last().toStdString();

    // The next run asks for the refused message again, and for nothing else.
    EXPECT_EQ(Receive(settings), 0);
    // Commands() grows over all connections, so the first run's commands are cut off the front.
    const QList<QByteArray> again = s.Commands().mid(commands.size());
    // The count of failures starts afresh with each run.
    EXPECT_EQ(Count(again, "RETR 2"), TEmlReceiveWorker::kMaxMessageFailures);
    EXPECT_EQ(Count(again, "RETR 1") + Count(again, "RETR 3"), 0);
    EXPECT_EQ(Saved().size(), 2);
}

TEST_F(ScriptedReceiveTest, ReceivedMailIsOwnerOnly) {
    // One message, so that each of the three folders must hold exactly one file.
    TFakePop3Server s(TFakePop3Server::Mailbox(Orders().mid(0, 1)));
    TMailReveiveConfig settings = Settings(s, false);
    ASSERT_EQ(Receive(settings), 0);
    // Qt also reports the current user's own rights as User flags. They are masked out, leaving
    // owner, group and others to compare.
    const auto rights = [](const QString& p) {
        return QFile::permissions(p) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    for (const char* folder : {"in", "backup", "KeltraLOGS"}) {
        const QString path = Path(folder);
        // A folder needs the execute right as well, or its owner could not enter it.
        EXPECT_EQ(rights(path), owner | QFile::ExeOwner) << folder;
        const QStringList files = QDir(path).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1) << folder;
        EXPECT_EQ(rights(path + QLatin1Char('/') + files[0]), owner) << folder;
    }
}

TEST_F(ScriptedReceiveTest, AStoreThatCannotBeKeptStopsTheRunAtOnce) {
    TFakePop3Server s(TFakePop3Server::Mailbox(Orders()));
    TMailReveiveConfig settings = Settings(s, true);
    // Built here rather than through Receive(), because UidlRecordFailed() is asked after the run.
    TEmlReceiveWorker worker(settings);
    worker.SetWorkingCopyDir(Path("KeltraLOGS"));
    // Throws at the first recorded UIDL, as a failed write of the project would. Run() must catch
    // it, show its text as an error and return 2.
    worker.SetOnUidlRecorded([] { throw EInOutError(QStringLiteral("p.KLX に書き込めません。")); });
    EXPECT_EQ(worker.Run(), 2);
    EXPECT_TRUE(worker.UidlRecordFailed());
    // The first message was saved, out of the conversion's sight while it is not recorded; nothing
    // after it is fetched, and nothing is deleted or retried.
    EXPECT_TRUE(Saved().isEmpty());
    // Saved() finds nothing, yet one file appears once hidden ones are listed: message 1 is on
    // disk under a hidden name.
    EXPECT_EQ(QDir(Path("in")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    const QList<QByteArray> commands = s.Commands();
    EXPECT_EQ(Count(commands, "RETR 1"), 1);
    EXPECT_EQ(Count(commands, "RETR 2") + Count(commands, "RETR 3"), 0);
    // A second UIDL would mean that the worker listed the mailbox again to retry.
    EXPECT_EQ(Count(commands, "UIDL"), 1);
    for (const QByteArray& c : commands)
        EXPECT_FALSE(c.startsWith("DELE")) << c.toStdString();
    EXPECT_EQ(Records("error"), QStringList{QStringLiteral("p.KLX に書き込めません。")});
    EXPECT_TRUE(Records("warning").isEmpty());
    EXPECT_TRUE(Records("question").isEmpty());

    // The next run starts from the project as it is on disk, without that UIDL: it records the
    // message it finds saved instead of fetching it again, and deletes it with the others.
    settings.Uidl->Init();
    EXPECT_EQ(Receive(settings), 0);
    const QList<QByteArray> again = s.Commands().mid(commands.size());
    EXPECT_EQ(Count(again, "RETR 1"), 0);
    EXPECT_EQ(Count(again, "RETR 2") + Count(again, "RETR 3"), 2);
    EXPECT_EQ(Count(again, "DELE 1") + Count(again, "DELE 2") + Count(again, "DELE 3"), 3);
    EXPECT_EQ(*settings.Uidl->GetUidl(settings.Pop3Config.GetUidlKey()),
              (QStringList{"uid1", "uid2", "uid3"}));
    EXPECT_EQ(Saved().size(), 3);
    // The same 3 as Saved(): the hidden file has become a visible one and none is left behind.
    EXPECT_EQ(QDir(Path("in")).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

// A run whose connection dies at DELE, or at a QUIT the server never answers, has saved and recorded
// its messages while the server kept them: a later run deletes them, but never a message that only
// shares a saved one's UIDL, nor one whose size changed.
TEST_F(ScriptedReceiveTest, MessagesAnEarlierRunCouldNotDeleteAreDeletedLater) {
    struct Case {
        const char* name;
        QByteArray drop;        // the command at which the first run's connections die
        bool changed;           // before the second run, uid1 is listed twice and uid2 changes size
        QList<QByteArray> left; // on the server after the second run
    };
    // In the last case the server ends up listing uid1, uid2, uid3, uid1. The doubled uid1 and the
    // resized uid2 are in doubt, so only uid3 is deleted and three stay.
    const std::vector<Case> cases = {
        {"DELE", "DELE", false, {}},
        {"QUIT", "QUIT", false, {}},
        {"identity unsure", "QUIT", true, {"uid1", "uid2", "uid1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeMailbox box(Orders());
        const TFakePop3Server::Handler mailbox = box.Handler();
        // Atomic because the server's thread reads it while the test changes it.
        std::atomic<bool> failing{true};
        TFakePop3Server s([&](const QByteArray& cmd) -> QByteArray {
            if (failing && cmd.startsWith(c.drop))
                return "<close>";
            // Reports a size other than the one saved, in the second run only.
            if (cmd == "LIST 2" && !failing && c.changed)
                return "+OK 2 9999\r\n";
            return mailbox(cmd);
        });
        // A folder for each case, so that the file count below is not mixed with another case's.
        const QString folder = Path(c.name);
        TMailReveiveConfig settings(true, QStringLiteral("127.0.0.1"), QStringLiteral("user"),
                                    QStringLiteral("pw"), s.Port(), false, true, folder);
        const QString key = settings.Pop3Config.GetUidlKey();
        Receive(settings);
        // Nothing is gone from the server: either no DELE was accepted, or the marks were never
        // made final by an answered QUIT.
        EXPECT_EQ(box.Uidls(), (QList<QByteArray>{"uid1", "uid2", "uid3"}));
        EXPECT_EQ(settings.Uidl->ToDelete(key).size(), 3u);

        failing = false;
        if (c.changed)
            box.Add("uid1", "From: other@example.jp\r\nSubject: not received\r\n\r\nbody\r\n");
        const qsizetype before = s.Commands().size();
        QStringList log;
        TEmlReceiveWorker worker(settings);
        worker.SetWorkingCopyDir(Path("KeltraLOGS"));
        worker.SetOnLog([&log](const QString& text, bool detail) {
            if (!detail)
                log << text;
        });
        EXPECT_EQ(worker.Run(), 0);
        EXPECT_EQ(box.Uidls(), c.left);
        // Deleting later must not fetch again, and the added message is not fetched either, since
        // its UIDL is already known.
        for (const QByteArray& command : s.Commands().mid(before))
            EXPECT_FALSE(command.startsWith("RETR")) << command.toStdString();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
        // The line says that a message cannot be verified and is therefore not deleted: once for
        // uid1 and once for uid2.
        EXPECT_EQ(log.filter(QStringLiteral("確かめられないため、サーバーから削除しません。")).size(),
                  c.changed ? 2 : 0)
            << log.join('\n').toStdString();
        // Kept while the server lists them, so a later run may still delete them once they are sure.
        EXPECT_EQ(settings.Uidl->ToDelete(key).size(), c.changed ? 2u : 0u);
    }
}

TEST_F(ScriptedReceiveTest, OnlyMessagesWhoseOwnBytesWereSavedAreDeleted) {
    // Messages 1 and 3 share a UIDL, as some servers list them after a restore, and RETR 2 is
    // refused on the first connection (unless all goes on one): message 3 is taken for one received,
    // on the same connection as on the next.
    struct Case {
        const char* name;
        bool refuseFirst;          // RETR 2 fails on the first connection
        bool numbersMoved;         // on the second connection, message 1 is another message
        QList<QByteArray> deleted; // DELE commands sent
    };
    // Message 3 was never fetched, so DELE 3 is never expected. In the last case message 1 shows
    // another size on the second connection, which rules out DELE 1 too.
    const std::vector<Case> cases = {
        {"one connection", false, false, {"DELE 1", "DELE 2"}},
        {"shared UIDL", true, false, {"DELE 1", "DELE 2"}},
        {"message 1 changed between connections", true, true, {"DELE 2"}},
    };
    for (const Case& c : cases) {
        const TFakePop3Server::Handler mailbox = TFakePop3Server::Mailbox(Orders());
        // Counted by USER commands, so the script can answer the first connection differently from
        // later ones.
        int connections = 0;
        TFakePop3Server s([&](const QByteArray& cmd) -> QByteArray {
            if (cmd.startsWith("USER"))
                ++connections;
            if (cmd == "UIDL")
                return "+OK\r\n1 uidX\r\n2 uid2\r\n3 uidX\r\n.\r\n";
            // Refused once only, so the retry gets message 2 and the run still returns 0.
            if (cmd == "RETR 2" && c.refuseFirst && connections == 1)
                return "-ERR not now\r\n";
            if (cmd == "LIST 1" && c.numbersMoved && connections > 1)
                return "+OK 1 9999\r\n";
            return mailbox(cmd);
        });
        // Each case needs an empty folder, as two saved files are expected every time.
        QTemporaryDir dir;
        TMailReveiveConfig settings(true, QStringLiteral("127.0.0.1"), QStringLiteral("user"),
                                    QStringLiteral("pw"), s.Port(), false, true,
                                    dir.path() + QStringLiteral("/in"));
        TEmlReceiveWorker worker(settings);
        worker.SetWorkingCopyDir(dir.path() + QStringLiteral("/KeltraLOGS"));
        QStringList log;
        worker.SetOnLog([&log](const QString& text, bool detail) {
            if (!detail)
                log << text;
        });
        EXPECT_EQ(worker.Run(), 0) << c.name;
        QList<QByteArray> deleted;
        for (const QByteArray& command : s.Commands())
            if (command.startsWith("DELE"))
                deleted << command;
        EXPECT_EQ(deleted, c.deleted) << c.name;
        EXPECT_FALSE(s.Commands().contains("RETR 3")) << c.name;
        // Messages 1 and 2; message 3 is passed over because uidX is already known.
        EXPECT_EQ(QDir(dir.path() + QStringLiteral("/in")).entryList(QDir::Files).size(), 2) << c.name;
        // The notice that messages 1 and 3 share a UIDL must come once per run, even when the run
        // needs two connections.
        EXPECT_EQ(log.filter(QStringLiteral("1番と3番のメールのUIDLが同じです。(UIDL uidX)")).size(), 1)
            << c.name << ": " << log.join('\n').toStdString();
        // The log must also say why message 1 stays: it could not be confirmed to be the mail that
        // was received.
        if (c.numbersMoved) {
            EXPECT_EQ(log.filter(QStringLiteral("1番のメールは受信したメールと同じか確かめられない")).size(),
                      1)
                << c.name;
        }
    }
}
