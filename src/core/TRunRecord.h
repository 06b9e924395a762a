#pragma once
// The rows a save writes and the after-tasks that follow it, kept on the disk as one record until
// both are done, so that no end of the process (SIGKILL, a power cut) converts a mail twice or costs
// one: a save that did not complete is undone (an append cut back to its old end, a new file never
// put in place), and the after-tasks of a complete save are finished, by the next run of the project
// or by the next save to the CSV, before either does anything else.
//
// Records lie in a folder of the user's private run folder (Platform::RunLockDir), where nobody else
// can write, so no record is ever taken from another user. A record's process holds a lock on it
// while it lives; a record nobody holds is one whose process has ended.
#include "TLoadMailCondition.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace Platform {
class TInterruptGuard;
}

// A file as it was when the record was made: the after-tasks touch it only while it is still that
// file, so a later file of the same name is never moved or deleted in its place.
struct TRecordedFile {
    QString Path;
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = -1; // -1: there was no such file
    qint64 ModifiedNs = 0;

    static TRecordedFile Of(const QString& path);
    // The path still names this file.
    bool IsStill() const;
    bool operator==(const TRecordedFile&) const = default;
};

// What the after-tasks of a save will do, decided before the save.
struct TAfterTaskPlan {
    int FileTask = -1; // the kind of TConvertAfterTask; -1 none
    QString Folder;    // its folder
    std::vector<TRecordedFile> Files;
    // The project whose load condition is rewritten, empty when none is, and the condition written.
    QString ContinueProject;
    TLoadMailCondition Continue;

    bool IsEmpty() const { return FileTask < 0 && ContinueProject.isEmpty(); }
};

// What an append adds to a file, known before the first byte goes in. The added bytes are hashed in
// pieces that end where the file's offset is a multiple of kChunk (the last at End), and the writer
// writes nothing that ends elsewhere but at End: a write cut off by a kill ends on such a boundary, so
// the bytes found after OldSize can be told to be this append's, and nothing of anyone else's is cut.
struct TAppendPlan {
    static constexpr qint64 kChunk = 4096;
    // Bytes before the old end that are hashed: a file copied over the old one is not cut back.
    static constexpr qint64 kOldTail = 65536;

    qint64 OldSize = 0;
    quint64 OldHash = 0; // of the kOldTail bytes (at most) before OldSize
    qint64 End = -1;     // the planned end; -1 when the rows were not measured
    std::vector<quint64> Chunks;

    static quint64 Hash(const char* data, qsizetype size, quint64 seed = 0);
    static quint64 HashSeed() { return 14695981039346656037ull; }
    // The hash of the file's bytes from - size to from; false when they cannot be read.
    static bool HashRange(int fd, qint64 from, qint64 to, quint64& hash);
};

// Hashes the bytes an append will add, as they are measured.
class TAppendMeasure {
public:
    explicit TAppendMeasure(qint64 start) : FPos(start) {}
    void Add(const char* data, qsizetype size);
    // The plan's End and Chunks.
    void Finish(TAppendPlan& plan);

private:
    qint64 FPos;
    quint64 FHash = TAppendPlan::HashSeed();
    bool FOpen = false; // a chunk has bytes
    std::vector<quint64> FChunks;
};

class TRunRecord {
public:
    // projectPath: the project whose run saves, empty for none (a save of rows alone).
    explicit TRunRecord(const QString& projectPath = QString());
    // A record not committed goes (its save was undone); a committed one whose after-tasks did not
    // run stays for the next run.
    ~TRunRecord();
    TRunRecord(const TRunRecord&) = delete;
    TRunRecord& operator=(const TRunRecord&) = delete;

    void SetAfterTasks(TAfterTaskPlan plan) { FPlan = std::move(plan); }
    const TAfterTaskPlan& AfterTasks() const { return FPlan; }
    // A save with nothing to do after it needs a record only for an append.
    bool IsNeededForCreate() const { return !FPlan.IsEmpty(); }

    // The CSV writer's steps. Begin writes the record to the disk before the first byte of the CSV
    // is written; false with *error when it cannot, and the save must not go on. An append's file
    // is cut back to the plan's OldSize and the record removed when a signal ends the process.
    bool BeginAppend(const QString& csv, int fd, const TAppendPlan& plan, QString* error);
    // A new file written as temp and then renamed to csv (the file temp is open at tempFd).
    bool BeginCreate(const QString& csv, const QString& temp, int tempFd, QString* error);
    // The CSV is complete on the disk: from here the after-tasks are finished whatever happens. True
    // also when no record was begun.
    bool Commit(QString* error);
    // The save failed and was undone.
    void Abandon();
    // The save failed and could not be undone: the record stays for the next save to the file.
    void Leave();
    bool IsCommitted() const { return FState == Committed; }

    // After Commit: runs the after-tasks (a file that is gone, or no longer the one converted, fails)
    // and removes the record. The failures' messages joined by CR LF, empty when all went well;
    // *continued tells whether the plan's load condition was written into its project.
    QString Finish(bool* continued = nullptr);

    // What was finished or undone of earlier records.
    struct TResolved {
        QStringList Notes;    // for the log: what was done, and records dropped
        QStringList Failures; // after-tasks that failed
        // The load condition a finished record wrote into the project, for a project held in memory.
        std::optional<TLoadMailCondition> Continued;
        void Add(const TResolved& other);
        bool IsEmpty() const { return Notes.isEmpty() && Failures.isEmpty(); }
        QStringList Lines() const { return Notes + Failures; }
    };
    // Before a run of the project touches its mail or its project file: every record of the project
    // that its process left.
    static TResolved ResolveProject(const QString& projectPath);
    // Before a save to the CSV: every record of that file that its process left. lockedFd: the CSV,
    // open and locked by the caller, or -1.
    static TResolved ResolveCsv(const QString& csv, int lockedFd = -1);

    // The folder of the records. Raises EInOutError when the user has no private folder.
    static QString Folder();
    // The path the after-tasks and the records name a file by.
    static QString CleanPath(const QString& path);

private:
    enum TState { None, Prepared, Committed, Done };
    // The device and inode of the file at fd.
    bool Identify(int fd, QString* error);
    bool Publish(const QByteArray& text, QString* error);
    QByteArray Text() const;
    void Remove();
    void Close();

    QString FProject;
    TAfterTaskPlan FPlan;
    QString FCsv;
    bool FAppend = false;
    TAppendPlan FAppendPlan;
    int FAppendFd = -1; // the writer's
    QString FTemp;
    quint64 FDevice = 0;
    quint64 FInode = 0;

    TState FState = None;
    QString FPath; // the record's file
    int FFd = -1;  // open and locked while the record lives
    std::unique_ptr<Platform::TInterruptGuard> FGuard;
};
