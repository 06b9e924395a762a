/*
 * Makes a CSV save and its after-tasks survive a kill through a small text record beside them on
 * the disk. A Begin method stores the identity of the file being written, Text turns the members
 * into lines, and Publish brings them to the disk under a ".prepared" name. Commit then renames
 * the record to ".committed" or drops it, and Finish performs the tasks and removes it. A later
 * process enters through Resolve, which parses each record it can lock and either finishes its
 * tasks or rolls its append back. The after-tasks must be set before Begin, since the text is
 * written once and never updated.
 */
#include "TRunRecord.h"

#include "ConvertAfterTask.h"
#include "Exceptions.h"
#include "FileOps.h"
#include "IniFile.h"
#include "Interrupt.h"
#include "RunLock.h"
#include "TConvertAfterTaskLoadMailConditionContinue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must be the whole first line. A text that starts otherwise parses as incomplete, and Resolve
// deletes such a record.
const QByteArray kMagic = "keltra-run-record 1";
// Written last, so its presence shows that no line before it was cut off.
const QByteArray kEnd = "end-of-record";
// The suffix carries the state of a record, so one rename moves it from prepared to committed
// without touching its contents.
const QString kPrepared = QStringLiteral(".prepared");
const QString kCommitted = QStringLiteral(".committed");
const QString kTempPrefix = QStringLiteral(".tmp-");
const QString kConditionSection = QStringLiteral("C");
// A record is small: a path per converted mail and a hash per 4 KB appended.
constexpr qint64 kMaxRecordBytes = qint64(256) << 20;

QByteArray Encode(const QString& path) {
    return QFile::encodeName(path);
}

// Leaves no blank or line break in a value, so Parse can split lines and fields on them: "/a b"
// becomes "%2Fa%20b". It works on the encoded file name, the bytes the system calls get.
QByteArray Escaped(const QString& text) {
    return Encode(text).toPercentEncoding();
}

QString Unescaped(const QByteArray& text) {
    return QFile::decodeName(QByteArray::fromPercentEncoding(text));
}

qint64 NsOf(const timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// 0, or why the folder's entries could not be made to last. A file system that cannot sync a folder
// (some network ones) keeps its entries as it keeps them.
int SyncFolder(const QString& folder) {
    const int dir = ::open(Encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened counts as one that cannot be synced, not as a failed save.
    if (dir < 0)
        return 0;
    int result = 0;
    if (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP)
        result = errno;
    ::close(dir);
    return result;
}

// Goes on after short writes and signals. On false, errno holds the reason, which Publish reports.
bool WriteAllTo(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the message.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// Never waits. A flock lock belongs to one opening of the file, so a record this very process
// holds open through a TRunRecord is refused here too, and Resolve passes over it.
bool LockNow(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void LockWaiting(int fd) {
    // A file system without locks is worked on as before.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// A record read back.
struct TStored {
    QString Project;
    QString Csv;
    bool Append = false;
    // For an append this is the CSV itself; for a new file it is the temporary one, whose identity
    // the later rename carries over to the CSV's name.
    quint64 Device = 0;
    quint64 Inode = 0;
    QString Temp;
    TAppendPlan Plan;
    TAfterTaskPlan AfterTasks;
    bool Complete = false;
};

// Reads what Text writes. Keys may come in any order, unknown ones are passed over and absent ones
// keep their defaults; only the end line makes the result complete.
TStored Parse(const QByteArray& text) {
    TStored stored;
    const auto incomplete = [] { return TStored(); };
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.front() != kMagic)
        return stored;
    QStringList condition;
    for (const QByteArray& line : lines) {
        // Only the first blank separates key and value, so a value such as the five fields of a
        // "file" line keeps its own blanks.
        const qsizetype blank = line.indexOf(' ');
        const QByteArray key = blank < 0 ? line : line.left(blank);
        const QByteArray value = blank < 0 ? QByteArray() : line.mid(blank + 1);
        if (key == "project") {
            stored.Project = Unescaped(value);
        } else if (key == "csv") {
            stored.Csv = Unescaped(value);
        } else if (key == "mode") {
            stored.Append = value == "append";
        } else if (key == "device") {
            stored.Device = value.toULongLong();
        } else if (key == "inode") {
            stored.Inode = value.toULongLong();
        } else if (key == "temp") {
            stored.Temp = Unescaped(value);
        } else if (key == "old-size") {
            stored.Plan.OldSize = value.toLongLong();
        } else if (key == "old-hash") {
            stored.Plan.OldHash = value.toULongLong(nullptr, 16);
        } else if (key == "end") {
            stored.Plan.End = value.toLongLong();
        } else if (key == "chunks") {
            // Text spreads the hashes over several lines, so each line adds to the list in file
            // order.
            for (const QByteArray& hash : value.split(' '))
                if (!hash.isEmpty())
                    stored.Plan.Chunks.push_back(hash.toULongLong(nullptr, 16));
        } else if (key == "task") {
            stored.AfterTasks.FileTask = value.toInt();
        } else if (key == "folder") {
            stored.AfterTasks.Folder = Unescaped(value);
        } else if (key == "file") {
            // The path is escaped and holds no blank, so a whole line has exactly five parts. Any
            // other number drops the entire record instead of leaving a task with one file less.
            const QList<QByteArray> parts = value.split(' ');
            if (parts.size() != 5)
                return incomplete();
            TRecordedFile file;
            file.Device = parts[0].toULongLong();
            file.Inode = parts[1].toULongLong();
            file.Size = parts[2].toLongLong();
            file.ModifiedNs = parts[3].toLongLong();
            file.Path = Unescaped(parts[4]);
            stored.AfterTasks.Files.push_back(file);
        } else if (key == "continue-project") {
            stored.AfterTasks.ContinueProject = Unescaped(value);
        } else if (key == "continue") {
            // Collected here and read after the loop, because the condition is one INI text that
            // needs its lines together.
            condition << QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        } else if (key == kEnd) {
            stored.Complete = true;
            break;
        }
    }
    if (!stored.AfterTasks.ContinueProject.isEmpty()) {
        TMemIniFile ini;
        ini.SetStrings(condition);
        try {
            stored.AfterTasks.Continue = TLoadMailCondition::Read(ini, kConditionSection);
        } catch (const Exception&) {
            // A condition that cannot be read back is not written.
            stored.AfterTasks.ContinueProject.clear();
        }
    }
    return stored;
}

// Begins with a line break, so it is put straight after a message: the path on its own line, then
// ": " and the reason if there is one.
QString ReasonLine(const QString& path, const QString& reason) {
    return QLatin1Char('\n') + path + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
}

// Whether the bytes the file holds after the plan's old end are this append's: they end where a write
// of it could have ended, and each piece hashes as planned.
bool IsThisAppend(int fd, qint64 size, const TAppendPlan& plan) {
    if (plan.End < 0)
        return true; // not measured: the old end is all there is to go by
    // With an old size of 5000 and an end of 10000, a cut-off append can have left 8192 bytes or
    // the full 10000. A file of 9000 bytes was changed by something else.
    if (size > plan.End || (size != plan.End && size % TAppendPlan::kChunk != 0))
        return false;
    qint64 from = plan.OldSize;
    for (const quint64 expected : plan.Chunks) {
        if (from >= size)
            return true;
        // For the same numbers the first piece runs from 5000 to 8192 and the second from 8192 to
        // 10000. A file of 8192 bytes is accepted after the first piece matches.
        const qint64 to = std::min(plan.End, (from / TAppendPlan::kChunk + 1) * TAppendPlan::kChunk);
        quint64 hash = 0;
        if (!TAppendPlan::HashRange(fd, from, to, hash) || hash != expected)
            return false;
        from = to;
    }
    // Reached when the hashes are used up: bytes beyond the last of them are not accounted for.
    return from >= size;
}

// Undoes an append that was not committed. Notes what was left alone and why.
void RollBackAppend(const TStored& stored, int lockedFd, TRunRecord::TResolved& resolved) {
    int fd = -1;
    bool own = false;
    struct stat st {};
    // The caller's descriptor is used when it is the same file. Opening the file again and waiting
    // for its lock would block forever on the lock the caller holds.
    if (lockedFd >= 0 && ::fstat(lockedFd, &st) == 0 && quint64(st.st_dev) == stored.Device &&
        quint64(st.st_ino) == stored.Inode) {
        fd = lockedFd;
    } else {
        fd = ::open(Encode(stored.Csv).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            // A CSV that no longer exists has nothing to cut back and needs no note.
            if (errno != ENOENT)
                resolved.Notes << QStringLiteral("中断された前回の追記を取り消せませんでした。") +
                                      ReasonLine(stored.Csv, Platform::SystemErrorText(errno));
            return;
        }
        own = true;
        // Another file has the name now (perhaps the one the caller holds locked): the appended one
        // is gone with its name, and there is nothing to wait for.
        if (::fstat(fd, &st) != 0 || quint64(st.st_dev) != stored.Device || quint64(st.st_ino) != stored.Inode) {
            ::close(fd);
            return;
        }
        LockWaiting(fd);
        // Whoever held the lock may have changed the file, so its size is read again. If that
        // fails, the zeroed identity makes the check below give up.
        if (::fstat(fd, &st) != 0)
            st = {};
    }
    // Closes only a descriptor opened here; the caller's stays open and locked on every return
    // path.
    struct Close {
        int fd;
        bool own;
        ~Close() {
            if (own)
                ::close(fd);
        }
    } close{fd, own};
    if (quint64(st.st_dev) != stored.Device || quint64(st.st_ino) != stored.Inode)
        return; // another file has the name now; the appended one is gone with its name
    const qint64 size = st.st_size;
    // No byte was added, or the append was already cut back, so there is nothing to undo or
    // report.
    if (size == stored.Plan.OldSize)
        return;
    // An old size of 1000 has all its 1000 bytes hashed; one of 100000 has bytes 34464 to 100000
    // hashed.
    const qint64 tail = std::min(stored.Plan.OldSize, TAppendPlan::kOldTail);
    quint64 oldHash = 0;
    // All three must hold before anything is cut: the file grew, the part before the old end is
    // unchanged, and what follows is this append. The size test comes first, so a shorter file is
    // never read or extended.
    const bool same = size > stored.Plan.OldSize &&
                      TAppendPlan::HashRange(fd, stored.Plan.OldSize - tail, stored.Plan.OldSize, oldHash) &&
                      oldHash == stored.Plan.OldHash && IsThisAppend(fd, size, stored.Plan);
    if (!same) {
        resolved.Notes << QStringLiteral("中断された前回の追記のあとでファイルが書き換えられているため、"
                                         "ファイルはそのままにしました。") +
                              ReasonLine(stored.Csv, QString());
        return;
    }
    // The cut is synced here because Resolve deletes the record next, and without the record a cut
    // lost in a power failure could not be repeated.
    if (::ftruncate(fd, off_t(stored.Plan.OldSize)) != 0 || ::fsync(fd) != 0) {
        resolved.Notes << QStringLiteral("中断された前回の追記を取り消せませんでした。") +
                              ReasonLine(stored.Csv, Platform::SystemErrorText(errno));
        return;
    }
    resolved.Notes << QStringLiteral("中断された前回の追記を取り消しました。") +
                          ReasonLine(stored.Csv, QString());
}

// Whether the new file of a record was put in place: then its save is complete.
bool IsInPlace(const TStored& stored) {
    // A rename keeps the inode, so the CSV's name leading to the recorded file proves the
    // temporary file was moved there. An append is excluded because its file has that identity
    // from the start and proves nothing.
    struct stat st {};
    return !stored.Append && ::stat(Encode(stored.Csv).constData(), &st) == 0 &&
           quint64(st.st_dev) == stored.Device && quint64(st.st_ino) == stored.Inode;
}

// Once the file is in place its temporary name is gone and this does nothing. Otherwise the name
// is removed only while it is a regular file of this user with the recorded identity, so another
// file that took the name stays.
void RemoveTemp(const TStored& stored) {
    struct stat st {};
    if (stored.Temp.isEmpty() || ::lstat(Encode(stored.Temp).constData(), &st) != 0)
        return;
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && quint64(st.st_dev) == stored.Device &&
        quint64(st.st_ino) == stored.Inode)
        ::unlink(Encode(stored.Temp).constData());
}

// The after-tasks of a record, in order; a failing one does not stop the next.
QStringList Perform(const TAfterTaskPlan& plan, bool resumed, bool* continued = nullptr) {
    // Each task returns an empty text for success and a message for failure.
    QStringList failures;
    if (const QString files = TConvertAfterTask::Perform(plan, resumed); !files.isEmpty())
        failures << files;
    const QString date = TConvertAfterTaskLoadMailConditionContinue::Perform(plan);
    if (!date.isEmpty())
        failures << date;
    // True only if there was a condition to write and writing it gave no message.
    if (continued)
        *continued = !plan.ContinueProject.isEmpty() && date.isEmpty();
    return failures;
}

// Handles the abandoned records that matches accepts. A record is deleted only after its work is
// done, so a kill in between leaves it for the next call, which tells the tasks through their
// resumed argument that they may be partly done.
template <typename TMatch> TRunRecord::TResolved Resolve(const TMatch& matches, int lockedFd) {
    TRunRecord::TResolved resolved;
    QString folder;
    try {
        folder = TRunRecord::Folder();
    } catch (const Exception&) {
        return resolved; // no records can have been made
    }
    // Hidden is needed for the temporary names, which begin with a dot.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray encoded = Encode(path);
        const bool temp = name.startsWith(kTempPrefix);
        if (!temp && !name.endsWith(kPrepared) && !name.endsWith(kCommitted))
            continue;
        // A symbolic link under a record's name is not followed; the open fails and the entry is
        // skipped.
        const int fd = ::open(encoded.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct Close {
            int fd;
            ~Close() { ::close(fd); }
        } close{fd};
        // A record whose process still lives is its process's.
        if (!LockNow(fd))
            continue;
        // Between the open and the lock, the owner may have removed the record or renamed it to
        // its committed name. The lock counts only if the name still leads to the file that was
        // locked.
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) != 0 || ::lstat(encoded.constData(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev || !S_ISREG(held.st_mode))
            continue; // resolved by another process meanwhile
        if (temp) {
            // A record being written is locked a moment after it is made; one this old was left.
            if (std::time(nullptr) - held.st_mtime > 60)
                ::unlink(encoded.constData());
            continue;
        }
        // Too large or not fully readable records are left where they are, neither used nor
        // deleted.
        if (held.st_size > kMaxRecordBytes)
            continue;
        QByteArray text(qsizetype(held.st_size), Qt::Uninitialized);
        if (::pread(fd, text.data(), size_t(text.size()), 0) != held.st_size)
            continue;
        const TStored stored = Parse(text);
        // Checked before the match, because a cut-off text may lack the project or path to match
        // by.
        if (!stored.Complete) {
            // Cut off while it was published: its save never began.
            ::unlink(encoded.constData());
            continue;
        }
        if (!matches(stored))
            continue;
        // The second test covers a process that ended after the CSV was renamed into place but
        // before Commit renamed the record: the name still says prepared, yet the save is
        // complete.
        if (name.endsWith(kCommitted) || IsInPlace(stored)) {
            bool continued = false;
            const QStringList failures = Perform(stored.AfterTasks, true, &continued);
            resolved.Notes << QStringLiteral("中断された前回の変換の終了処理を最後まで行いました。") +
                                  ReasonLine(stored.Project.isEmpty() ? stored.Csv : stored.Project,
                                             QString());
            resolved.Failures << failures;
            // With several finished records, the condition of the last one handled is kept.
            if (continued)
                resolved.Continued = stored.AfterTasks.Continue;
        } else if (stored.Append) {
            RollBackAppend(stored, lockedFd, resolved);
        }
        // Does nothing for an append, whose record names no temporary file.
        RemoveTemp(stored);
        ::unlink(encoded.constData());
        SyncFolder(folder);
    }
    return resolved;
}

// Returns an empty text on success and the system's message otherwise, leaving device and inode as
// they were.
QString CurrentIdentity(const QString& path, quint64& device, quint64& inode) {
    struct stat st {};
    if (::stat(Encode(path).constData(), &st) != 0)
        return Platform::SystemErrorText(errno);
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    return {};
}

} // namespace

// ---- TRecordedFile

TRecordedFile TRecordedFile::Of(const QString& path) {
    TRecordedFile file;
    // Not canonical: a link among the mails is moved as the link it is.
    file.Path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat st {};
    // When this fails, Size keeps its -1 and the entry stands for a missing file.
    if (::lstat(Encode(file.Path).constData(), &st) == 0) {
        file.Device = quint64(st.st_dev);
        file.Inode = quint64(st.st_ino);
        file.Size = qint64(st.st_size);
        file.ModifiedNs = NsOf(st.st_mtim);
    }
    return file;
}

bool TRecordedFile::IsStill() const {
    // Without this test, a file missing then and missing now would compare equal and count as
    // still there.
    if (Size < 0)
        return false;
    const TRecordedFile now = Of(Path);
    // Size and modification time are compared too, so a file edited in place is no longer the
    // recorded one.
    return now == *this;
}

// ---- TAppendPlan

quint64 TAppendPlan::Hash(const char* data, qsizetype size, quint64 seed) {
    // FNV-1a: stable across versions and builds, which a record read by a later program needs.
    quint64 hash = seed == 0 ? HashSeed() : seed;
    // Passing an earlier result as seed continues that hash, so bytes hashed in several calls give
    // the same value as in one. HashRange and TAppendMeasure depend on this.
    for (qsizetype i = 0; i < size; ++i) {
        // The cast keeps the value the same whether char is signed or not.
        hash ^= quint8(data[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The byte at "to" is not included, and an empty range succeeds with the bare seed. Reading with
// pread leaves the descriptor's position where the caller has it.
bool TAppendPlan::HashRange(int fd, qint64 from, qint64 to, quint64& hash) {
    hash = HashSeed();
    QByteArray buffer(qsizetype(1) << 16, Qt::Uninitialized);
    while (from < to) {
        const ssize_t n =
            ::pread(fd, buffer.data(), size_t(std::min<qint64>(buffer.size(), to - from)), off_t(from));
        if (n < 0 && errno == EINTR)
            continue;
        // The file ending before "to" is a failure too, so a hash never stands for fewer bytes
        // than asked.
        if (n <= 0)
            return false;
        hash = Hash(buffer.constData(), n, hash);
        from += n;
    }
    return true;
}

// ---- TAppendMeasure

void TAppendMeasure::Add(const char* data, qsizetype size) {
    while (size > 0) {
        // Pieces follow offsets in the file, not the start of the append: from 5000 the first has
        // room for 4096 - 904 = 3192 bytes and ends at 8192. IsThisAppend walks the same borders.
        const qint64 room = TAppendPlan::kChunk - FPos % TAppendPlan::kChunk;
        const qsizetype n = qsizetype(std::min<qint64>(room, size));
        FHash = TAppendPlan::Hash(data, n, FHash);
        FOpen = true;
        FPos += n;
        data += n;
        size -= n;
        if (FPos % TAppendPlan::kChunk == 0) {
            FChunks.push_back(FHash);
            FHash = TAppendPlan::HashSeed();
            FOpen = false;
        }
    }
}

void TAppendMeasure::Finish(TAppendPlan& plan) {
    // A last piece short of a border is stored here. When the rows end exactly on one, Add has
    // stored it already and no empty piece is added.
    if (FOpen)
        FChunks.push_back(FHash);
    FOpen = false;
    plan.End = FPos;
    plan.Chunks = std::move(FChunks);
    // A moved-from vector has no defined contents, so it is emptied explicitly.
    FChunks.clear();
}

// ---- TRunRecord

TRunRecord::TRunRecord(const QString& projectPath)
    : FProject(projectPath.isEmpty() ? QString() : CleanPath(projectPath)) {}

TRunRecord::~TRunRecord() {
    // Only a prepared record is removed. A committed one is merely closed, which releases its lock
    // and lets a later run pick it up.
    if (FState == Prepared)
        Abandon();
    Close();
}

QString TRunRecord::Folder() {
    const QString folder = Platform::RunLockDir() + QStringLiteral("/records");
    const QByteArray encoded = Encode(folder);
    // An existing folder is accepted at this point; the test below then demands a real directory,
    // not a link, that belongs to this user.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        throw EInOutError(QStringLiteral("実行記録のフォルダを作れません。") +
                          ReasonLine(folder, Platform::SystemErrorText(errno)));
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw EInOutError(QStringLiteral("実行記録のフォルダを使えません。") +
                          ReasonLine(folder, Platform::SystemErrorText(ENOTDIR)));
    return folder;
}

QString TRunRecord::CleanPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // A file that does not exist yet has no canonical path, so its cleaned absolute path is used.
    // An existing file gets one name whichever link leads to it, which lets records be matched by
    // comparing texts.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Each key here needs its branch in Parse, with the same number base and escaping: hashes are
// hexadecimal, the other numbers decimal.
QByteArray TRunRecord::Text() const {
    QByteArray text = kMagic + '\n';
    text += "project " + Escaped(FProject) + '\n';
    text += "csv " + Escaped(FCsv) + '\n';
    text += FAppend ? "mode append\n" : "mode create\n";
    text += "device " + QByteArray::number(FDevice) + '\n';
    text += "inode " + QByteArray::number(FInode) + '\n';
    if (FAppend) {
        text += "old-size " + QByteArray::number(FAppendPlan.OldSize) + '\n';
        text += "old-hash " + QByteArray::number(FAppendPlan.OldHash, 16) + '\n';
        text += "end " + QByteArray::number(FAppendPlan.End) + '\n';
        // 256 hashes go on a line, so 600 pieces make three lines of 256, 256 and 88.
        for (size_t i = 0; i < FAppendPlan.Chunks.size(); i += 256) {
            text += "chunks";
            for (size_t j = i; j < std::min(FAppendPlan.Chunks.size(), i + 256); ++j)
                text += ' ' + QByteArray::number(FAppendPlan.Chunks[j], 16);
            text += '\n';
        }
    } else {
        text += "temp " + Escaped(FTemp) + '\n';
    }
    if (FPlan.FileTask >= 0) {
        text += "task " + QByteArray::number(FPlan.FileTask) + '\n';
        text += "folder " + Escaped(FPlan.Folder) + '\n';
        for (const TRecordedFile& file : FPlan.Files)
            text += "file " + QByteArray::number(file.Device) + ' ' + QByteArray::number(file.Inode) + ' ' +
                    QByteArray::number(file.Size) + ' ' + QByteArray::number(file.ModifiedNs) + ' ' +
                    Escaped(file.Path) + '\n';
    }
    if (!FPlan.ContinueProject.isEmpty()) {
        text += "continue-project " + Escaped(FPlan.ContinueProject) + '\n';
        // The condition is written into an INI in memory, and each of its lines is escaped into a
        // record line of its own.
        TMemIniFile ini;
        FPlan.Continue.Write(ini, kConditionSection);
        for (const QString& line : ini.GetStrings())
            text += "continue " + line.toUtf8().toPercentEncoding() + '\n';
    }
    text += kEnd + '\n';
    return text;
}

bool TRunRecord::Publish(const QByteArray& text, QString* error) {
    QString folder;
    try {
        folder = Folder();
    } catch (const Exception& e) {
        if (error)
            *error = e.Message();
        return false;
    }
    const auto fail = [&](int err, const QString& path) {
        if (error)
            *error = QStringLiteral("実行記録を保存できません。") +
                     ReasonLine(path, Platform::SystemErrorText(err));
        return false;
    };
    // O_EXCL below makes the creation fail if the random name is already taken, so no other record
    // is overwritten.
    const QString id = QString::number(QRandomGenerator::global()->generate64(), 16);
    const QString temp = folder + QLatin1Char('/') + kTempPrefix + id;
    const QString path = folder + QLatin1Char('/') + id + kPrepared;
    Platform::TInterruptGuard tempGuard;
    const int fd = tempGuard.Create(temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(errno, temp);
    // Locked under the temporary name, because the lock stays with the open file through the
    // rename. Other processes thus never see a prepared record of a living process unlocked.
    LockWaiting(fd);
    // The text must be on the disk before the rename; otherwise a power cut could leave the final
    // name on a partial record.
    if (!WriteAllTo(fd, text) || ::fsync(fd) != 0) {
        // Kept before unlink and close, which may change errno.
        const int err = errno;
        ::unlink(Encode(temp).constData());
        ::close(fd);
        return fail(err, temp);
    }
    // Guarded under its final name before it has it, so that no signal finds it unguarded.
    if (FAppend)
        FGuard = std::make_unique<Platform::TInterruptGuard>(FAppendFd, off_t(FAppendPlan.OldSize), path);
    else
        FGuard = std::make_unique<Platform::TInterruptGuard>(path);
    // The folder is synced as well, so the record's name lasts before the caller writes to the
    // CSV.
    int err = 0;
    if (::rename(Encode(temp).constData(), Encode(path).constData()) != 0)
        err = errno;
    else
        err = SyncFolder(folder);
    // The record may stand under either name at this point, so both are removed.
    if (err != 0) {
        ::unlink(Encode(temp).constData());
        ::unlink(Encode(path).constData());
        ::close(fd);
        FGuard.reset();
        return fail(err, path);
    }
    // The descriptor stays open for as long as the record is in use, since closing it would give
    // up the lock.
    FFd = fd;
    FPath = path;
    FState = Prepared;
    return true;
}

// Asks the open descriptor, not a path, so the identity is that of the file being written even if
// its name changes hands.
bool TRunRecord::Identify(int fd, QString* error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (error)
            *error = Platform::SystemErrorText(errno);
        return false;
    }
    FDevice = quint64(st.st_dev);
    FInode = quint64(st.st_ino);
    return true;
}

bool TRunRecord::BeginAppend(const QString& csv, int fd, const TAppendPlan& plan, QString* error) {
    if (!Identify(fd, error))
        return false;
    FCsv = CleanPath(csv);
    FAppend = true;
    FAppendPlan = plan;
    // Borrowed for the guard that Publish sets up; the caller keeps ownership and closes it.
    FAppendFd = fd;
    return Publish(Text(), error);
}

bool TRunRecord::BeginCreate(const QString& csv, const QString& temp, int tempFd, QString* error) {
    // The temporary file's identity is recorded because it becomes the CSV's own once the file is
    // renamed.
    if (!Identify(tempFd, error))
        return false;
    FCsv = CleanPath(csv);
    FAppend = false;
    FTemp = temp;
    return Publish(Text(), error);
}

bool TRunRecord::Commit(QString* error) {
    // Dropped first: from here on a signal must not cut back rows that are complete.
    FGuard.reset();
    if (FState != Prepared)
        return true;
    const QString folder = QFileInfo(FPath).path();
    int err = 0;
    // If the removal fails, false is returned and the state stays prepared.
    if (FPlan.IsEmpty()) {
        // Nothing follows the save: the record is done with it.
        if (::unlink(Encode(FPath).constData()) != 0 && errno != ENOENT)
            err = errno;
        else
            err = SyncFolder(folder);
        if (err == 0) {
            FState = Done;
            Close();
            return true;
        }
    } else {
        // "1a.prepared" becomes "1a.committed".
        QString committed = FPath;
        committed.chop(kPrepared.size());
        committed += kCommitted;
        if (::rename(Encode(FPath).constData(), Encode(committed).constData()) != 0)
            err = errno;
        else
            err = SyncFolder(folder);
        // The rename may have worked although syncing the folder failed. Path and state then
        // follow the new name, so Finish can still run, while the caller gets false and the error.
        if (err == 0 || QFileInfo::exists(committed)) {
            FPath = committed;
            FState = Committed;
            if (err == 0)
                return true;
        }
    }
    if (error)
        *error =
            QStringLiteral("実行記録を保存できません。") + ReasonLine(FPath, Platform::SystemErrorText(err));
    return false;
}

void TRunRecord::Remove() {
    if (FPath.isEmpty())
        return;
    if (::unlink(Encode(FPath).constData()) == 0)
        SyncFolder(QFileInfo(FPath).path());
    // Forgotten even when the unlink failed, so a second call does nothing.
    FPath.clear();
}

void TRunRecord::Close() {
    FGuard.reset();
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

void TRunRecord::Abandon() {
    // The guard goes before the record, and the lock after it, so no other process can take the
    // record up while it is being removed.
    FGuard.reset();
    Remove();
    Close();
    FState = Done;
}

void TRunRecord::Leave() {
    // Clearing the path keeps the file from being removed, and closing releases its lock, so a
    // later Resolve can work on it.
    FPath.clear();
    Close();
    FState = Done;
}

QString TRunRecord::Finish(bool* continued) {
    if (continued)
        *continued = false;
    // A save without a record, or one not committed, has no tasks to run and reports no failure.
    if (FState != Committed)
        return {};
    const QStringList failures = Perform(FPlan, false, continued);
    // The record goes even when a task failed: failures are reported once through the result and
    // not tried again by a later run.
    Remove();
    Close();
    FState = Done;
    return failures.join(QStringLiteral("\r\n"));
}

void TRunRecord::TResolved::Add(const TResolved& other) {
    Notes << other.Notes;
    Failures << other.Failures;
    // An empty value does not wipe out a condition found earlier; a newer one replaces it.
    if (other.Continued)
        Continued = other.Continued;
}

TRunRecord::TResolved TRunRecord::ResolveProject(const QString& projectPath) {
    if (projectPath.isEmpty())
        return {};
    const QString project = CleanPath(projectPath);
    // Records saved without a project never match here; only ResolveCsv finds them. The -1 makes a
    // rollback open and lock the CSV itself.
    return Resolve(
        [&](const TStored& stored) { return !stored.Project.isEmpty() && stored.Project == project; }, -1);
}

TRunRecord::TResolved TRunRecord::ResolveCsv(const QString& csv, int lockedFd) {
    const QString path = CleanPath(csv);
    quint64 device = 0, inode = 0;
    const bool exists = CurrentIdentity(path, device, inode).isEmpty();
    return Resolve(
        [&](const TStored& stored) {
            // The identity also finds a record made under another name of the same file, such as a
            // hard link or the name it had before a rename.
            return stored.Csv == path || (exists && stored.Device == device && stored.Inode == inode);
        },
        lockedFd);
}
