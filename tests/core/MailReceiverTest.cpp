/*
 * Checks the parts of receiving mail that keep state on disk: the store of UIDLs per account and
 * the saving of message files. The store holds a list of UIDLs for an account key and, apart from
 * it, the messages to delete; both go through ini sections and have to come back equal. Message
 * files are either saved at once under a time and counter name, or first saved hidden, found again
 * by account and UIDL, and then published under such a name. The file tests use temporary folders,
 * and the interrupted save runs in a forked child.
 */
#include "MailReceiver.h"
#include "Exceptions.h"
#include "Interrupt.h"
#include "Pop3TestSupport.h"
#include "ServerBytes.h"
#include "TMailReveiveConfig.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <csignal>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(TUidlTest, StringListFormSortsAndKeepsEveryItem) {
    TUidl u;
    u.SetUidl("u@h", QStringList{"b", "A", "a"});
    const QStringList* list = u.GetUidl("u@h");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3);
    // Only the place of "b" is checked; which of "A" and "a" comes first is left open.
    EXPECT_EQ(list->last(), QStringLiteral("b"));
    EXPECT_TRUE(list->contains("A") && list->contains("a"));
    EXPECT_EQ(u.GetUidl("U@h"), nullptr); // account keys are exact
}

TEST(TUidlTest, ArrayFormDropsOnlyIdenticalDuplicates) {
    TUidl u;
    u.SetUidl("k", std::vector<QString>{"x", "B", "b", "x"});
    EXPECT_EQ(u.GetUidl("k")->size(), 3); // "B" and "b" are two messages
    u.Add("k", "a");
    // "a" would sort before the other three, so finding it last shows that Add does not sort.
    EXPECT_EQ(u.GetUidl("k")->last(), QStringLiteral("a")); // Add appends unsorted
    // Adding to an account the store does not know creates its list.
    u.Add("new", "z");
    EXPECT_EQ(*u.GetUidl("new"), QStringList{"z"});
}

TEST(TUidlTest, CopiesAreSeparateAndEqualityIsCaseSensitive) {
    TUidl a;
    a.SetUidl("k", QStringList{"abc"});
    TUidl b(a);
    EXPECT_TRUE(a.Equals(b));
    // GetUidl hands out a pointer into the store, so the append changes b in place; a must not
    // share that list.
    b.GetUidl("k")->append("more");
    EXPECT_EQ(a.GetUidl("k")->size(), 1);
    TUidl c;
    c.SetUidl("k", QStringList{"ABC"});
    EXPECT_FALSE(a.Equals(c));
    c.Assign(a);
    EXPECT_TRUE(c.Equals(a));
    // An account with an empty list still counts, so the two stores differ.
    c.SetUidl("k2", QStringList{});
    EXPECT_FALSE(c.Equals(a));
}

TEST(TUidlTest, CompactKeepsListedAccountsIgnoringCase) {
    TUidl u;
    u.SetUidl("a@h", QStringList{"1"});
    u.SetUidl("b@h", QStringList{"2"});
    // The match ignores case here, unlike the lookup by GetUidl, which needs the exact key.
    u.Compact({"A@H"});
    EXPECT_NE(u.GetUidl("a@h"), nullptr);
    EXPECT_EQ(u.GetUidl("b@h"), nullptr);
}

TEST(TUidlTest, IniSectionRoundTrip) {
    TMemIniFile ini;
    ini.SetStrings(
        {"[UIDL]", "taro@mail.example.jp=00000002b,00000001a,\"odd,one\"", "hanako@h=", "[OTHER]", "x=1"});
    TUidl u;
    u.LoadFromIni(ini, "UIDL");
    // The list comes back sorted, not in file order, and the quoted item keeps its comma instead
    // of becoming two UIDLs.
    EXPECT_EQ(*u.GetUidl("taro@mail.example.jp"), (QStringList{"00000001a", "00000002b", "odd,one"}));
    // A key with nothing after the equals sign is a known account with an empty list, not a
    // missing one, for which GetUidl would give null.
    ASSERT_NE(u.GetUidl("hanako@h"), nullptr);
    EXPECT_TRUE(u.GetUidl("hanako@h")->isEmpty());

    TMemIniFile out;
    u.SaveToIni(out, "UIDL");
    TUidl back;
    back.LoadFromIni(out, "UIDL");
    EXPECT_TRUE(back.Equals(u));

    u.Init();
    // Saving an empty store has to remove the old section; otherwise the accounts saved above
    // would come back at the next load.
    u.SaveToIni(out, "UIDL");
    EXPECT_FALSE(out.SectionExists("UIDL"));
    // Loading replaces what the store held: back still had both accounts before this call.
    back.LoadFromIni(out, "UIDL");
    EXPECT_TRUE(back.GetUidl().Items().empty());
}

TEST(TUidlTest, KeysAndUidlsOfAnyTextRoundTripThroughTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.KLX");
    const QString nul(QChar(0));
    TUidl u;
    // Plain entries keep the form older files have.
    u.SetUidl("taro@mail.example.jp", QStringList{"00000001a", "odd,one"});
    // An equals sign in the key would otherwise end the key too early, and a leading semicolon or
    // bracket in the keys below could be read as a comment or a section header.
    u.SetUidl("a=b@h", QStringList{"x=y", ";z"});
    u.SetUidl(";comment@h", QStringList{"1"});
    u.SetUidl("[section]@h", QStringList{"2"});
    // The escape sign itself has to be escaped, or this text would come back as "A".
    u.SetUidl("%41@h", QStringList{"%41"});
    u.SetUidl(" padded@h ", QStringList{" a "});
    u.SetUidl("nul" + nul + "@h", QStringList{"a" + nul + "b", "c"});
    // Written as it is, this UIDL would put a second [UIDL] header and an entry of its own into
    // the file.
    u.SetUidl("line\r\nbreak@h", QStringList{"a\r\n[UIDL]\r\nx=y"});
    // A bare CR or LF, which the file's writer refuses to write as it is.
    u.SetUidl("bare\rcr@h", QStringList{"1"});
    u.SetUidl("plain@h", QStringList{"a\rb", "lf\n"});
    u.SetUidl("", QStringList{"empty key"});
    u.SetUidl("日本@h", QStringList{"日本" + nul});
    // UIDLs that are different bytes but no UTF-8: each stays itself, beside a plain one.
    const QStringList raw{Platform::DecodeServerBytes("\xFF\xFE"), Platform::DecodeServerBytes("\xFE\xFF"),
                          "uid3"};
    u.SetUidl("raw@h", raw);
    u.AddToDelete("raw@h", raw[0], 10);
    {
        // The block ends this object's life, so the checks below read what reached the disk and
        // not what was still in memory.
        TMemIniFile ini(path);
        u.SaveToIni(ini, "UIDL");
        ini.UpdateFile();
    }
    TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString("UIDL", "taro@mail.example.jp"), "00000001a,\"odd,one\"");
    TUidl back;
    back.LoadFromIni(ini, "UIDL");
    // Equal sizes together with the lookup of each key show that no two keys fell together and
    // none was added.
    EXPECT_EQ(back.GetUidl().Items().size(), u.GetUidl().Items().size());
    for (const auto& [key, list] : u.GetUidl().Items()) {
        ASSERT_NE(back.GetUidl(key), nullptr) << key.toStdString();
        EXPECT_EQ(*back.GetUidl(key), list) << key.toStdString();
    }
    // The entry is marked by a % in front of the key, and its @ is then written as %40, while the
    // plain account above keeps its @. The raw UIDLs appear as the hex of their bytes, in the
    // sorted order of the list.
    EXPECT_EQ(ini.ReadString("UIDL", "%raw%40h"), "uid3,%FE%FF,%FF%FE");
    TMemIniFile toDelete;
    u.SaveToDeleteToIni(toDelete, "UIDL_DELETE");
    back.LoadToDeleteFromIni(toDelete, "UIDL_DELETE");
    EXPECT_EQ(back.ToDelete("raw@h"), (std::vector<TUidl::TToDelete>{{raw[0], 10}}));
}

// The messages to delete go to a section of their own: the UIDL section stays as older readers
// know it, and a store without them writes no more than before.
TEST(TUidlTest, MessagesToDeleteRoundTripBesideTheUidls) {
    TMailReveiveConfig config(true, "h", "taro", "", 110, false, true, "/tmp/in");
    const QString key = config.Pop3Config.GetUidlKey();
    config.Uidl->SetUidl(key, QStringList{"b", "a:1", "odd,one"});
    // Saved before there is anything to delete, as the measure for the UIDL entry of the later
    // save.
    TMemIniFile plain;
    config.SaveUidlToIni(plain);
    EXPECT_FALSE(plain.SectionExists("UIDL_DELETE"));

    config.Uidl->AddToDelete(key, "a:1", 120);
    config.Uidl->AddToDelete(key, "odd,one", 0);
    config.Uidl->AddToDelete("line\nbreak@h", "x", 5);
    TMemIniFile ini;
    config.SaveUidlToIni(ini);
    EXPECT_EQ(ini.ReadString("UIDL", key), plain.ReadString("UIDL", key));
    // Each item is the size, a colon and the UIDL. A UIDL may hold colons itself, so 120:a:1 has
    // to be split at the first one, into 120 and a:1.
    EXPECT_EQ(ini.ReadString("UIDL_DELETE", key), "120:a:1,\"0:odd,one\"");

    TMailReveiveConfig back(false, "", "", "", 110, false, false, "");
    back.Uidl->LoadFromIni(ini, "UIDL");
    EXPECT_TRUE(back.Uidl->ToDelete(key).empty()); // what a reader of the UIDL section alone gets
    // The second section needs a load of its own; until then the comparison below would fail,
    // since Equals takes the messages to delete into account.
    back.Uidl->LoadToDeleteFromIni(ini, "UIDL_DELETE");
    EXPECT_TRUE(back.Uidl->Equals(*config.Uidl));
    EXPECT_EQ(back.Uidl->ToDelete(key), (std::vector<TUidl::TToDelete>{{"a:1", 120}, {"odd,one", 0}}));

    // The predicate picks the entries to drop: odd,one with size 0 goes and a:1 with 120 stays.
    back.Uidl->RemoveToDelete(key, [](const TUidl::TToDelete& d) { return d.Size == 0; });
    EXPECT_EQ(back.Uidl->ToDelete(key).size(), 1u);
    EXPECT_FALSE(back.Uidl->Equals(*config.Uidl));
    back.Uidl->Init();
    EXPECT_TRUE(back.Uidl->ToDelete(key).empty());
}

// The caller owns the buffer. The data is set before opening, as QBuffer ignores setData while it
// is open.
QBuffer* Stream(const QByteArray& bytes) {
    auto* b = new QBuffer;
    b->setData(bytes);
    b->open(QIODevice::ReadOnly);
    b->seek(bytes.size()); // at its end: must still be saved whole
    return b;
}

TEST(TSaveMailTest, NamesFromTimeAndCounterBytesUnchanged) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("a/b");
    const TDateTime t = TDateTime::FromQDateTime(QDateTime(QDate(2024, 1, 15), QTime(10, 30, 0)));
    // The bytes 82 A0 are not valid UTF-8 and the last line is a lone dot; both have to reach the
    // file untouched.
    const QByteArray mail("From: x\r\n\r\n\x82\xa0 body\r\n.\r\n");
    std::unique_ptr<QBuffer> s(Stream(mail));
    QStringList names;
    // The same stream is saved three times, so Save has to go back to its start on each call.
    for (int i = 0; i < 3; ++i)
        names << QFileInfo(TSaveMail::Save(folder, t, *s)).fileName();
    // The name is the time to the second, 20240115103000, and a four-digit counter from 0001. The
    // folder a/b did not exist before; Save makes it.
    EXPECT_EQ(names,
              (QStringList{"202401151030000001.eml", "202401151030000002.eml", "202401151030000003.eml"}));
    EXPECT_EQ(FileBytes(folder + "/202401151030000002.eml"), mail);
}

TEST(TSaveMailTest, ThousandAndFirstMailOfOneSecondIsStillSaved) {
    QTemporaryDir dir;
    const TDateTime t = TDateTime::FromQDateTime(QDateTime(QDate(2024, 1, 15), QTime(10, 30, 0)));
    for (int i = 1; i <= 1000; ++i) {
        // Takes the names 0001 to 1000 for this second, so the next free one is 1001.
        QFile f(dir.filePath(QString::asprintf("20240115103000%4.4d.eml", i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    std::unique_ptr<QBuffer> s(Stream("mail"));
    const QString path = TSaveMail::Save(dir.path(), t, *s);
    EXPECT_TRUE(path.endsWith("20240115103000"
                              "1001.eml"))
        << path.toStdString();
    EXPECT_EQ(FileBytes(path), QByteArray("mail"));
}

TEST(TSaveMailTest, ConcurrentReceiversNeverShareAFile) {
    QTemporaryDir dir;
    // One time for all threads, so that all of them compete for the same names.
    const TDateTime t = TDateTime::Now();
    // Sized before the threads start, and each thread touches only its own list, so no lock is
    // needed.
    std::vector<QStringList> paths(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&, k] {
            for (int i = 0; i < 50; ++i) {
                QBuffer b;
                // The content tells thread and mail apart: 2007 is mail 7 of thread 2. Two writers
                // in one file would show up in the comparison below.
                b.setData(QByteArray::number(k * 1000 + i));
                b.open(QIODevice::ReadOnly);
                paths[size_t(k)] << TSaveMail::Save(dir.path(), t, b);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QSet<QString> all;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 50; ++i) {
            all.insert(paths[size_t(k)][i]);
            EXPECT_EQ(FileBytes(paths[size_t(k)][i]), QByteArray::number(k * 1000 + i));
        }
    EXPECT_EQ(all.size(), 200);
}

TEST(TSaveMailTest, UnwritableFolderRaises) {
    QTemporaryDir dir;
    // A plain file stands where a folder is needed, so making the subfolder fails whatever rights
    // the user running the test has.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    std::unique_ptr<QBuffer> s(Stream("m"));
    EXPECT_THROW(TSaveMail::Save(dir.filePath("file/sub"), TDateTime::Now(), *s), EInOutError);
    // A NUL in the path is an argument error, raised as another type than a failure of the file
    // system.
    EXPECT_THROW(TSaveMail::Save(dir.path() + QChar(0) + "x", TDateTime::Now(), *s), EArgumentException);
}

TEST(TSaveMailTest, ReceivedMailIsOwnerOnly) {
    QTemporaryDir dir;
    std::unique_ptr<QBuffer> s(Stream("private"));
    const QString saved = TSaveMail::Save(dir.filePath("in/box"), TDateTime::Now(), *s);
    TSaveMail::Backup(dir.filePath("backup"), *s);
    // The backup's name is taken from the folder listing; value(0) gives an empty string instead
    // of failing when there is no file.
    const QString backup =
        dir.filePath("backup/") + QDir(dir.filePath("backup")).entryList(QDir::Files).value(0);
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions ownerDir = owner | QFile::ExeOwner;
    // Qt also reports the rights of the current user, which would spoil the comparison with the
    // owner flags; they are masked out, and group and others stay in.
    const auto rights = [](const QString& p) {
        return QFile::permissions(p) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    EXPECT_EQ(rights(saved), owner);
    EXPECT_EQ(rights(backup), owner);
    // The parent "in" was made on the way to "in/box" and has to be closed to others as well.
    for (const char* folder : {"in", "in/box", "backup"})
        EXPECT_EQ(rights(dir.filePath(folder)), ownerDir) << folder;
}

TEST(TSaveMailTest, BackupWritesAnEmlFile) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("backup");
    std::unique_ptr<QBuffer> s(Stream("backup bytes"));
    TSaveMail::Backup(folder, *s);
    // A second backup right after the first must get a name of its own instead of replacing it.
    TSaveMail::Backup(folder, *s);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files) {
        EXPECT_TRUE(f.endsWith(".EML")) << f.toStdString();
        EXPECT_EQ(FileBytes(folder + "/" + f), QByteArray("backup bytes"));
    }
}

// A received message stays hidden from the mail sources until it is published; what a stopped run
// left is found again by its account and UIDL, whatever the UIDL holds.
TEST(TSaveMailTest, ReceivedMailIsHiddenUntilPublishedAndFoundAgain) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("in");
    const QString key = "taro@mail.example.jp";
    const QStringList uidls = {"000001a",
                               "a/b%c#d e",
                               QString(300, u'x'),
                               "日本",
                               Platform::DecodeServerBytes("\xFF\xFE"),
                               Platform::DecodeServerBytes("\xFE\xFF")};
    for (int i = 0; i < uidls.size(); ++i) {
        std::unique_ptr<QBuffer> s(Stream("mail " + QByteArray::number(i)));
        // The first mail is saved with size -1, the others with 101 to 105; the sizes are expected
        // back from FindUnpublished below.
        const TReceivedMail mail = TSaveMail::SaveReceived(folder, key, uidls[i], i == 0 ? -1 : 100 + i, *s);
        EXPECT_TRUE(mail.IsOf(uidls[i]));
        EXPECT_FALSE(mail.IsOf(uidls[i] + "x"));
        EXPECT_EQ(FileBytes(mail.Path), "mail " + QByteArray::number(i));
        // A name of printable ASCII, whatever the UIDL's bytes.
        const QString name = QFileInfo(mail.Path).fileName();
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](QChar c) { return c > u' ' && c < u'\x7F'; }))
            << name.toStdString();
    }
    // The same UIDL under another account in the same folder: it must not turn up in the search
    // for key.
    std::unique_ptr<QBuffer> other(Stream("other account"));
    TSaveMail::SaveReceived(folder, "hanako@h", "000001a", 5, *other);
    // Hidden files are listed too, so the unpublished mails must not merely be hidden but also
    // lack the .eml ending.
    EXPECT_TRUE(QDir(folder).entryList({"*.eml"}, QDir::Files | QDir::Hidden).isEmpty());

    // A part whose writer is gone is removed; one still being written (locked) is left alone.
    const QString stale = folder + "/.keltra-receiving-1.part", busy = folder + "/.keltra-receiving-2.part";
    // The temporary QFile closes at the end of the statement, so this part is left with no writer
    // and no lock.
    QFile(stale).open(QIODevice::WriteOnly);
    QFile writing(busy);
    ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
    // The lock belongs to this open file, so a second open of it conflicts even within the same
    // process. It holds as long as writing stays open.
    ASSERT_EQ(::flock(writing.handle(), LOCK_EX), 0);

    std::vector<TReceivedMail> found = TSaveMail::FindUnpublished(folder, key);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(busy));
    ASSERT_EQ(found.size(), size_t(uidls.size()));
    for (int i = 0; i < uidls.size(); ++i) {
        // Looked up by UIDL because the order of the found mails is not promised.
        const auto it = std::find_if(found.begin(), found.end(),
                                     [&](const TReceivedMail& m) { return m.IsOf(uidls[i]); });
        ASSERT_NE(it, found.end()) << i;
        EXPECT_EQ(it->Uidl, i == 2 ? QString() : uidls[i]) << i; // too long for a name: its hash only
        EXPECT_EQ(it->Size, i == 0 ? -1 : 100 + i) << i;
    }

    // Published under the names Save gives, never over a file that has one.
    const TDateTime t = TDateTime::FromQDateTime(QDateTime(QDate(2024, 1, 15), QTime(10, 30, 0)));
    // Takes counter 0001, so the six mails have to get 0002 to 0007.
    QFile(folder + "/202401151030000001.eml").open(QIODevice::WriteOnly);
    QStringList published;
    for (const TReceivedMail& mail : found)
        published << QFileInfo(mail.Publish(t)).fileName();
    published.sort();
    EXPECT_EQ(published,
              (QStringList{"202401151030000002.eml", "202401151030000003.eml", "202401151030000004.eml",
                           "202401151030000005.eml", "202401151030000006.eml", "202401151030000007.eml"}));
    // Still empty, so publishing did not write over the file that was there.
    EXPECT_TRUE(FileBytes(folder + "/202401151030000001.eml").isEmpty());
    EXPECT_TRUE(TSaveMail::FindUnpublished(folder, key).empty());
    EXPECT_EQ(TSaveMail::FindUnpublished(folder, "hanako@h").size(), 1u);
}

// A mail whose reading is stopped by a signal halfway: a part of it in the folder would be read as a
// mail by the conversion, and the whole of it is received again by the next run.
TEST(TSaveMailTest, AnInterruptedSaveLeavesNoPartOfTheMail) {
    // The signal comes once the first piece of the mail is written.
    class TStoppingStream : public QBuffer {
    protected:
        // The cap of 1024 bytes makes the mail of 8192 bytes need several reads, so the signal
        // arrives with part of it handed over and part still to come.
        qint64 readData(char* data, qint64 maxSize) override {
            if (pos() > 0)
                ::kill(::getpid(), SIGTERM);
            return QBuffer::readData(data, std::min<qint64>(maxSize, 1024));
        }
    };
    for (const int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("in"));
        QDir().mkpath(folder);
        // The signal has to end a process of its own, not the test runner.
        const pid_t pid = ::fork();
        // The child must end by the signal or by _exit. Returning from here would run the
        // destructor of dir, which removes the folder the parent still has to look at, and go on
        // with the tests a second time.
        if (pid == 0) {
            // Called in the child only, before the save starts, so that the handling of signals in
            // the test process stays as it is.
            Platform::RemoveTemporariesOnInterrupt();
            TStoppingStream stream;
            stream.setData(QByteArray(8192, 'x'));
            stream.open(QIODevice::ReadOnly);
            if (kind == 0)
                TSaveMail::Save(folder, TDateTime::Now(), stream);
            else if (kind == 1)
                TSaveMail::Backup(folder, stream);
            else
                TSaveMail::SaveReceived(folder, "u@h", "uid1", 8192, stream);
            ::_exit(0); // not reached: the signal ends the process
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        // The folder may be looked at only once the child is gone.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The process has to die of SIGTERM itself; a clean-up that ended in a normal exit would
        // fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        // Hidden files count as well, as an unfinished part has a name that starts with a dot.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

} // namespace
