#include "CSV.h"

#include "CodePageConv.h"
#include "Exceptions.h"
#include "FileOps.h"
#include "Interrupt.h"
#include "SafeFile.h"
#include "StringList.h"
#include "TCsvSorter.h"
#include "TRunRecord.h"
#include "UserInteraction.h"
#include "UtilityCommon.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Csv {

namespace {

const QString kLF = QStringLiteral("\n");
const QString kCRLF = QStringLiteral("\r\n");
constexpr QChar kQuote = u'"';

QString CleanCell(const QString& cell, const QString& linefeedCode) {
    QString s = Utility::Common::TStringUtils::TrimNullText(cell);
    if (s.contains(u'\r')) {
        s.replace(kCRLF, kLF);
        s.replace(u'\r', u'\n');
    }
    if (linefeedCode != kLF && s.contains(u'\n'))
        s.replace(kLF, linefeedCode);
    return s;
}

QString Quoted(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out += kQuote;
    for (QChar c : s) {
        if (c == kQuote)
            out += kQuote;
        out += c;
    }
    out += kQuote;
    return out;
}

} // namespace

// ---- TCsvUtility

QString TCsvUtility::RowToText(const TCells& Cells, const QString& LinefeedCode,
                               TCellQuotation CellQuotation) {
    QStringList cleaned;
    cleaned.reserve(static_cast<qsizetype>(Cells.size()));
    for (const QString& cell : Cells)
        cleaned.append(CleanCell(cell, LinefeedCode));
    switch (CellQuotation) {
    case cqAll:
        return CommaTextAllQuote(cleaned);
    case cqBlank:
        return CommaTextBlankQuote(cleaned);
    case cqNone:
        return CommaTextNonQuote(cleaned);
    case cqDefault:
        break;
    }
    return Platform::CommaText(cleaned);
}

QString TCsvUtility::CommaTextAllQuote(const QStringList& Strings) {
    QString out;
    for (qsizetype i = 0; i < Strings.size(); ++i) {
        if (i > 0)
            out += u',';
        out += Quoted(Strings[i]);
    }
    return out;
}

QString TCsvUtility::CommaTextBlankQuote(const QStringList& Strings) {
    QString out;
    for (qsizetype i = 0; i < Strings.size(); ++i) {
        if (i > 0)
            out += u',';
        if (!Strings[i].isEmpty())
            out += Quoted(Strings[i]);
    }
    return out;
}

QString TCsvUtility::CommaTextNonQuote(const QStringList& Strings) {
    return Strings.join(u',');
}

QString TCsvUtility::GetColName(int Index) {
    if (Index < 0 || Index >= MAX_COL_COUNT)
        return QString();
    // Bijective base 26: A..Z, AA..ZZ, AAA..XFD. Cheap enough that no cache is needed.
    QChar letters[4];
    int n = 0;
    for (int v = Index + 1; v > 0; v = (v - 1) / 26)
        letters[n++] = QChar(u'A' + (v - 1) % 26);
    QString name;
    for (int i = n - 1; i >= 0; --i)
        name += letters[i];
    return name;
}

// ---- TCsvSaveFile

namespace {

// Encodes rows on several threads for one writer: workers take blocks of neighbouring rows, and the
// writer takes the blocks back in row order. Only a few blocks per worker are ahead of the writer, so
// memory does not grow with the table.
class TRowEncoder {
public:
    // Blocks aim at about this much text; the first ones, before any row has been measured, hold
    // kFirstBlockRows rows.
    static constexpr qsizetype kBlockBytes = 1 << 18;
    static constexpr int kFirstBlockRows = 256;
    static constexpr int kMaxBlockRows = 8192;

    struct TBlock {
        int end = 0;              // the row after the block
        QByteArray bytes;         // its rows up to the first that could not be encoded
        std::exception_ptr error; // why that row could not
    };

    TRowEncoder(int count, int threads, std::function<QByteArray(int)> encode)
        : FCount(count), FWindow(threads * 2), FEncode(std::move(encode)) {
        try {
            for (int i = 0; i < threads; ++i)
                FThreads.emplace_back([this] { Work(); });
        } catch (...) {
            Stop();
            throw;
        }
    }

    ~TRowEncoder() { Stop(); }

    TRowEncoder(const TRowEncoder&) = delete;
    TRowEncoder& operator=(const TRowEncoder&) = delete;

    // The next block in row order, waiting for it; false after the last row.
    bool Next(TBlock& block) {
        if (FTaken >= FCount)
            return false;
        {
            std::unique_lock lock(FMutex);
            FReady.wait(lock, [&] { return FDone.count(FWaited) > 0; });
            block = std::move(FDone.extract(FWaited).mapped());
            ++FWaited;
        }
        FSpace.notify_all();
        FTaken = block.end;
        return true;
    }

private:
    void Stop() {
        {
            const std::lock_guard lock(FMutex);
            FStop = true;
        }
        FSpace.notify_all();
        for (std::thread& thread : FThreads)
            thread.join();
    }

    void Work() {
        for (;;) {
            int index = 0, first = 0, end = 0;
            {
                std::unique_lock lock(FMutex);
                FSpace.wait(lock, [&] { return FStop || FNext >= FCount || FClaimed < FWaited + FWindow; });
                if (FStop || FNext >= FCount)
                    return;
                index = FClaimed++;
                first = FNext;
                end = first + std::min(FBlockRows, FCount - first);
                FNext = end;
            }
            TBlock block{end, {}, {}};
            try {
                for (int row = first; row < end; ++row)
                    block.bytes += FEncode(row);
            } catch (...) {
                block.error = std::current_exception();
            }
            bool awaited = false;
            {
                const std::lock_guard lock(FMutex);
                // Later blocks are sized by the rows measured so far.
                FMeasuredRows += end - first;
                FMeasuredBytes += block.bytes.size();
                FBlockRows = int(std::clamp<qint64>(
                    kBlockBytes * FMeasuredRows / std::max<qint64>(1, FMeasuredBytes), 1, kMaxBlockRows));
                FDone.emplace(index, std::move(block));
                awaited = index == FWaited;
            }
            if (awaited)
                FReady.notify_one();
        }
    }

    const int FCount;
    const int FWindow; // blocks the workers may be ahead of the one the writer waits for
    const std::function<QByteArray(int)> FEncode;
    std::mutex FMutex;
    std::condition_variable FSpace; // the workers wait for the writer
    std::condition_variable FReady; // the writer waits for the workers
    std::map<int, TBlock> FDone;
    int FNext = 0;    // the first row not yet taken by a worker
    int FClaimed = 0; // blocks taken by the workers
    int FWaited = 0;  // the block the writer waits for
    int FBlockRows = kFirstBlockRows;
    qint64 FMeasuredRows = 0;
    qint64 FMeasuredBytes = 0;
    bool FStop = false;
    std::vector<std::thread> FThreads;
    int FTaken = 0; // the writer's own: the rows it has had
};

} // namespace

TCsvSaveFile::TCsvSaveFile(const QString& FileName, const QString& LinefeedCode, uint16_t CodePage,
                           TCsvUtility::TCellQuotation CellQuotation)
    : FFileName(FileName), FLinefeedCode(LinefeedCode), FCodePage(CodePage), FCellQuotation(CellQuotation) {}

TCsvSaveFile::~TCsvSaveFile() {
    Close();
}

QString TCsvSaveFile::BackupFileName(const QString& FileName) {
    const QFileInfo info(FileName);
    const QString suffix = info.suffix();
    QString base = FileName;
    if (!suffix.isEmpty() && suffix != QLatin1String("bak"))
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".bak");
}

bool TCsvSaveFile::Fail(const QString& reason) {
    FFailed = true;
    FErrorString = reason;
    return false;
}

namespace {

// Appended bytes are held back up to this much, and written in pieces that end on a record chunk.
constexpr qsizetype kHoldBack = qsizetype(1) << 20;

// Earlier versions noted an append in a hidden file beside the CSV. A note there may be anyone's, so
// it is never read; the user's own, and the temporary files of such a note, are removed.
void RemoveOldNotes(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    const QFileInfo file(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(file.absoluteFilePath()), QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    const QString note = QLatin1Char('.') + file.fileName().left(64) + QLatin1Char('.') +
                         QString::fromLatin1(hash) + QStringLiteral(".append");
    const QString notePrefix = QLatin1Char('.') + note.left(64) + QLatin1Char('.');
    const QDir folder(file.absolutePath());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name != note && !name.startsWith(notePrefix))
            continue;
        const QByteArray entry = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        if (::lstat(entry.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(entry.constData());
    }
}

void LockWaiting(int fd) {
    // A file system without locks is appended to as before.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

} // namespace

TRunRecord& TCsvSaveFile::Record() {
    if (FRecord)
        return *FRecord;
    if (!FOwnRecord)
        FOwnRecord = std::make_unique<TRunRecord>();
    return *FOwnRecord;
}

void TCsvSaveFile::ResetCounts() {
    const std::lock_guard lock(FLossMutex);
    FLostCells = 0;
    FFirstLostRow = 0;
    FRowsEncoded = 0;
}

bool TCsvSaveFile::Backup() {
    const QFileInfo info(FFileName);
    if (!info.exists() || info.isDir())
        return true;
    // The copy is of the file as the last whole save left it.
    Note(TRunRecord::ResolveCsv(FFileName).Lines());
    // The old backup is replaced only once the whole copy is on the disk, and never when the user
    // made it read-only.
    QFile source(FFileName);
    if (!source.open(QIODevice::ReadOnly)) {
        FErrorString = source.errorString();
        return false;
    }
    Platform::TSafeFileWriter target(BackupFileName(FFileName), Platform::TSafeFileWriter::kKeepMode,
                                     Platform::TSafeFileWriter::TReplace::Writable);
    bool ok = target.Open();
    QByteArray chunk;
    while (ok && !(chunk = source.read(1 << 20)).isEmpty())
        ok = target.Write(chunk);
    if (ok && source.error() != QFileDevice::NoError) {
        FErrorString = source.errorString();
        return false;
    }
    if (ok)
        ok = target.Commit();
    if (!ok)
        FErrorString = target.ErrorString();
    return ok;
}

bool TCsvSaveFile::Save(bool IsNew, const TRowWriter& Rows) {
    for (int attempt = 0;; ++attempt) {
        bool ok = OpenFor(IsNew, &Rows);
        if (ok)
            ok = Rows(*this);
        const bool closed = Close();
        // Another run made the file while this one wrote it anew: the rows go after that run's.
        if (!(ok && closed) && FNameTaken && !IsNew && attempt < 3)
            continue;
        return ok && closed;
    }
}

bool TCsvSaveFile::Open(bool IsNew) {
    return OpenFor(IsNew, nullptr);
}

bool TCsvSaveFile::OpenFor(bool IsNew, const TRowWriter* Rows) {
    Close();
    FIsNewFile = true;
    FFailed = false;
    FNameTaken = false;
    FAppending = false;
    FStartSize = 0;
    FPassBytes = 0;
    FErrorString.clear();
    FNotes.clear();
    FActiveRecord = &Record();
    RemoveOldNotes(FFileName);
    if (IsNew)
        return Create(true);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(QFile::encodeName(FFileName).constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            FAppendFd = fd;
            return OpenAppend(Rows);
        }
        if (errno != ENOENT)
            return Fail(Platform::SystemErrorText(errno));
        if (Create(false) || !FNameTaken)
            return !FFailed;
        // Made by another run meanwhile: appended to.
        FFailed = false;
        FNameTaken = false;
        FErrorString.clear();
    }
    return Fail(Platform::SystemErrorText(EEXIST));
}

bool TCsvSaveFile::Create(bool Replace) {
    // Earlier saves of this name are finished or undone before it is written anew.
    Note(TRunRecord::ResolveCsv(FFileName).Lines());
    // Never in place: the old file stays whole until the new one is complete.
    auto file = std::make_unique<Platform::TSafeFileWriter>(
        FFileName, Platform::TSafeFileWriter::kKeepMode,
        Replace ? Platform::TSafeFileWriter::TReplace::Writable : Platform::TSafeFileWriter::TReplace::Never);
    if (!file->Open()) {
        FNameTaken = file->NameTaken();
        return Fail(file->ErrorString());
    }
    QString error;
    // The record of a file made anew serves its after-tasks, and otherwise only tidies up after a
    // kill: without one the save goes on.
    if (!FActiveRecord->BeginCreate(file->Path(), file->TempPath(), file->Handle(), &error) &&
        FActiveRecord->IsNeededForCreate())
        return Fail(error);
    FNewFile = std::move(file);
    WritePreamble();
    return !FFailed;
}

bool TCsvSaveFile::OpenAppend(const TRowWriter* Rows) {
    const int fd = FAppendFd;
    LockWaiting(fd);
    // Replaced while this run waited for the lock: the rows go into the file the name has now.
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0)
        return Fail(Platform::SystemErrorText(errno));
    if (::stat(QFile::encodeName(FFileName).constData(), &named) == 0 &&
        (named.st_dev != held.st_dev || named.st_ino != held.st_ino)) {
        ::close(fd);
        FAppendFd = -1;
        return OpenFor(false, Rows);
    }
    Note(TRunRecord::ResolveCsv(FFileName, fd).Lines());
    if (::fstat(fd, &held) != 0)
        return Fail(Platform::SystemErrorText(errno));
    FStartSize = held.st_size;
    FAppendPos = FStartSize;
    if (FStartSize != 0) {
        FIsNewFile = false;
        UseEncodingOf(fd);
    }
    TAppendPlan plan;
    plan.OldSize = FStartSize;
    if (!TAppendPlan::HashRange(fd, FStartSize - std::min(FStartSize, TAppendPlan::kOldTail), FStartSize,
                                plan.OldHash))
        return Fail(Platform::SystemErrorText(errno ? errno : EIO));
    if (Rows) {
        // The rows as they will be written, so that the record tells them from anything else.
        FMeasure = std::make_unique<TAppendMeasure>(FStartSize);
        WritePreamble();
        (*Rows)(*this);
        FMeasure->Finish(plan);
        FMeasure.reset();
        ResetCounts();
        FFailed = false;
        FErrorString.clear();
        FPassBytes = 0;
    }
    QString error;
    if (!FActiveRecord->BeginAppend(FFileName, fd, plan, &error))
        return Fail(error);
    FAppending = true;
    // An empty file gets the mark too, so that the next append finds its encoding.
    WritePreamble();
    return !FFailed;
}

void TCsvSaveFile::UseEncodingOf(int fd) {
    QByteArray start(3, '\0');
    const ssize_t n = ::pread(fd, start.data(), 3, 0);
    const bool utf8 = n == 3 && start == Utility::Common::TCodePage::GetPreamble(65001);
    if (utf8 == (FCodePage == 65001))
        return;
    FCodePage = utf8 ? 65001 : 0;
    UserInteraction().ShowWarning(
        utf8 ? QStringLiteral("追記先のファイルはUTF-8で書かれているため、UTF-8で追記します。\n%1").arg(FFileName)
             : QStringLiteral("追記先のファイルはUTF-8ではないため、システムのコードページで追記します。\n%1")
                   .arg(FFileName));
}

bool TCsvSaveFile::WriteFirstLine(bool FileIsNew, bool FirstLineIsRowName, bool WriteRowName) {
    if (!FirstLineIsRowName)
        return true;
    return FileIsNew ? WriteRowName : false;
}

void TCsvSaveFile::WritePreamble() {
    const bool atStart =
        FNewFile ? FNewFile->Size() == 0 : FAppendFd >= 0 && FStartSize == 0 && FPassBytes == 0;
    if (!atStart)
        return;
    QByteArray preamble;
    try {
        preamble = Utility::Common::TCodePage::GetPreamble(FCodePage);
    } catch (const Exception&) {
        return;
    }
    if (!preamble.isEmpty())
        Write(preamble);
}

bool TCsvSaveFile::Write(const TRows& Rows, bool FirstLineIsRowName, bool WriteRowName) {
    const size_t start = WriteFirstLine(FIsNewFile, FirstLineIsRowName, WriteRowName) ? 0 : 1;
    for (size_t i = start; i < Rows.size(); ++i) {
        if (!Write(Rows[i]))
            return false;
    }
    return true;
}

bool TCsvSaveFile::Write(const TCells& Cells) {
    const qint64 row = ++FRowsEncoded;
    return WriteEncoded([&] { return EncodeNotingLoss(Cells, row); });
}

QByteArray TCsvSaveFile::EncodeRow(const TCells& Cells) const {
    return Utility::Common::TStringUtils::UnicodeToAnsi(
        TCsvUtility::RowToText(Cells, FLinefeedCode, FCellQuotation) + kCRLF, FCodePage);
}

QByteArray TCsvSaveFile::EncodeNotingLoss(const TCells& Cells, qint64 Row) const {
    bool lossless = true;
    QByteArray bytes = Platform::CodePages::Encode(
        TCsvUtility::RowToText(Cells, FLinefeedCode, FCellQuotation) + kCRLF, FCodePage, &lossless);
    if (!lossless) {
        // Rare, so the cells are looked at one by one only here.
        int cells = 0;
        for (const QString& cell : Cells) {
            bool cellLossless = true;
            Platform::CodePages::Encode(cell, FCodePage, &cellLossless);
            cells += cellLossless ? 0 : 1;
        }
        const std::lock_guard lock(FLossMutex);
        FLostCells += std::max(cells, 1);
        if (FFirstLostRow == 0 || Row < FFirstLostRow)
            FFirstLostRow = Row;
    }
    return bytes;
}

int TCsvSaveFile::GetLostCellCount() const {
    const std::lock_guard lock(FLossMutex);
    return FLostCells;
}

qint64 TCsvSaveFile::GetFirstLostRow() const {
    const std::lock_guard lock(FLossMutex);
    return FFirstLostRow;
}

QString TCsvSaveFile::LostCharactersWarning() const {
    const int cells = GetLostCellCount();
    if (cells == 0)
        return QString();
    return QStringLiteral("警告: CSVファイルのエンコーディングで表せない文字を「?」に置き換えて保存しました。"
                          "(%1セル、最初は%2行目) 文字を残すにはエンコーディングにUTF-8を選んでください。")
        .arg(cells)
        .arg(GetFirstLostRow());
}

bool TCsvSaveFile::Write(int Count, const std::function<TCells(int)>& Row, int Threads) {
    const qint64 first = FRowsEncoded + 1;
    FRowsEncoded += Count;
    const auto encode = [&](int i) { return EncodeNotingLoss(Row(i), first + i); };
    // A table of a block or two is done before threads would pay off.
    if (Threads <= 1 || Count < 2 * TRowEncoder::kFirstBlockRows) {
        for (int i = 0; i < Count; ++i) {
            if (!WriteEncoded([&] { return encode(i); }))
                return false;
        }
        return true;
    }
    TRowEncoder encoder(Count, Threads, encode);
    TRowEncoder::TBlock block;
    while (encoder.Next(block)) {
        // The rows before the one that failed go first, as they would one by one.
        if (!Write(block.bytes))
            return false;
        if (block.error && !WriteEncoded([&]() -> QByteArray { std::rethrow_exception(block.error); }))
            return false;
    }
    return true;
}

bool TCsvSaveFile::Write(const QStringList& Strings) {
    return Write(TCells(Strings.cbegin(), Strings.cend()));
}

bool TCsvSaveFile::Write(const QString& Text) {
    return WriteEncoded([&] { return Utility::Common::TStringUtils::UnicodeToAnsi(Text, FCodePage); });
}

bool TCsvSaveFile::WriteEncoded(const std::function<QByteArray()>& Encode) {
    QByteArray bytes;
    try {
        bytes = Encode();
    } catch (const Exception& e) {
        return Fail(e.Message());
    }
    return Write(bytes);
}

bool TCsvSaveFile::Write(const QByteArray& Bytes) {
    if (FFailed)
        return false;
    FPassBytes += Bytes.size();
    if (FMeasure) {
        FMeasure->Add(Bytes.constData(), Bytes.size());
        return true;
    }
    if (FNewFile)
        return FNewFile->Write(Bytes) || Fail(FNewFile->ErrorString());
    if (FAppendFd < 0)
        return false;
    FPending += Bytes;
    return FPending.size() < kHoldBack || Flush(false);
}

bool TCsvSaveFile::Flush(bool all) {
    // Every write but the last ends on a chunk of the record: a kill that cuts one off leaves an end
    // the record can check.
    qint64 size = FPending.size();
    if (!all)
        size = (FAppendPos + size) / TAppendPlan::kChunk * TAppendPlan::kChunk - FAppendPos;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(FAppendFd, FPending.constData() + done, size_t(size - done), off_t(FAppendPos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Fail(Platform::SystemErrorText(n < 0 ? errno : ENOSPC));
        done += n;
    }
    FPending.remove(0, qsizetype(size));
    FAppendPos += size;
    return true;
}

bool TCsvSaveFile::Close() {
    bool ok = !FFailed;
    bool held = false;
    TRunRecord* record = FActiveRecord;
    FActiveRecord = nullptr;
    FMeasure.reset();
    const auto hold = [&] {
        held = FHoldOnCompletion;
        if (held)
            Platform::HoldInterrupts();
    };
    if (FNewFile) {
        if (ok) {
            hold();
            if (FNewFile->Commit()) {
                // In place, the save is complete; a record that cannot say so is taken as complete by
                // the next run, which finds the new file in place.
                if (record)
                    record->Commit(nullptr);
            } else {
                FNameTaken = FNewFile->NameTaken();
                ok = Fail(FNewFile->ErrorString());
            }
        }
        if (!ok && record)
            record->Abandon();
        FNewFile.reset(); // an uncommitted temporary file goes with it
    } else if (FAppendFd >= 0) {
        if (ok)
            ok = Flush(true);
        // Rows the disk did not take are found here at the latest.
        if (ok && ::fsync(FAppendFd) != 0)
            ok = Fail(Platform::SystemErrorText(errno));
        if (ok) {
            hold();
            QString error;
            if (record && !record->Commit(&error))
                ok = Fail(error);
        }
        // Nothing of a failed save stays, or the next run would append those rows again; a file
        // that cannot be cut keeps its record, and the next save cuts it. An append that failed
        // before it began wrote nothing.
        if (!ok && record && FAppending) {
            if (::ftruncate(FAppendFd, off_t(FStartSize)) == 0 && ::fsync(FAppendFd) == 0)
                record->Abandon();
            else
                record->Leave();
        } else if (!ok && record) {
            record->Abandon();
        }
        FAppending = false;
        ::close(FAppendFd);
        FAppendFd = -1;
        FPending.clear();
    }
    // A signal that came while the file was being completed in vain ends the process now.
    if (held && !ok)
        Platform::ReleaseInterrupts();
    return ok;
}

// ---- TCsvUtility extras

int TCsvUtility::GetColIndex(const QString& Name) {
    if (Name.isEmpty() || Name.size() > 3)
        return -1;
    int value = 0;
    for (QChar c : Name) {
        if (c < u'A' || c > u'Z')
            return -1;
        value = value * 26 + (c.unicode() - u'A' + 1);
    }
    return value <= MAX_COL_COUNT ? value - 1 : -1;
}

QStringList TCsvUtility::GetColNames(int Count, const QString& Prefix, const QString& Suffix) {
    QStringList names;
    for (int i = 0; i < std::min(Count, int(MAX_COL_COUNT)); ++i)
        names.append(Prefix + GetColName(i) + Suffix);
    return names;
}

namespace {
std::unique_ptr<QStringList>& AllColNames() {
    static std::unique_ptr<QStringList> names;
    return names;
}
} // namespace

const QStringList& TCsvUtility::GetAllColNames() {
    auto& names = AllColNames();
    if (!names)
        names = std::make_unique<QStringList>(GetColNames(MAX_COL_COUNT));
    return *names;
}

void TCsvUtility::ClearAllColNames() {
    AllColNames().reset();
}

QString TCsvUtility::CsvToText(const TRows& Rows) {
    QString text;
    for (const TCells& row : Rows) {
        text += RowToText(row, kCRLF, cqDefault);
        text += kCRLF;
    }
    return text;
}

bool TCsvUtility::SaveToFile(const QString& FileName, const TRows& Rows, const QString& LinefeedCode,
                             bool NewFile) {
    TCsvSaveFile file(FileName, LinefeedCode, 0);
    return file.Save(NewFile, [&Rows](TCsvSaveFile& writer) { return writer.Write(Rows, true, true); });
}

TRows TCsvUtility::LoadFromFile(const QString& FileName) {
    TCsv csv;
    if (!csv.LoadFromFile(FileName, 0))
        throw EInOutError(QStringLiteral("CSVファイルの読み込みに失敗しました。"));
    return csv.GetRows();
}

// ---- TCsv

QString TCsv::ReadFile(const QString& FileName) {
    try {
        return Utility::Common::TStringUtils::ToUnicode(
            Utility::Common::TStringUtils::LoadFromFile(FileName));
    } catch (const Exception&) {
        throw EInOutError(QStringLiteral("ファイルの読み込みに失敗しました。%1").arg(FileName));
    }
}

bool TCsv::LoadFromFile(const QString& FileName, int HeaderLine) {
    FRows.clear();
    FErrorMessage.clear();
    try {
        ReadData(ReadFile(FileName), HeaderLine);
        return true;
    } catch (const Exception& e) {
        FErrorMessage = e.Message();
        FRows.clear();
        return false;
    }
}

bool TCsv::LoadFromString(const QString& Text, int HeaderLine) {
    FRows.clear();
    FErrorMessage.clear();
    try {
        ReadData(Text, HeaderLine);
        return true;
    } catch (const Exception& e) {
        FErrorMessage = e.Message();
        FRows.clear();
        return false;
    }
}

void TCsv::ReadData(const QString& Text, int HeaderLine) {
    if (HeaderLine < 0)
        throw EArgumentException(QStringLiteral("見出し行の行番号が不正です。"));
    FRows.clear();
    TRows rows;
    TCells row;
    QString cell;
    bool quoted = false;    // inside a quoted cell
    bool wasQuoted = false; // the cell began with a quote
    bool rowHasData = false;
    qsizetype cells = 0;
    const auto endCell = [&] {
        row.push_back(cell);
        cell.clear();
        wasQuoted = false;
        if (++cells > MaxCells)
            throw EInOutError(QStringLiteral("CSVのセルが多すぎます。"));
    };
    const auto endRow = [&] {
        endCell();
        rows.push_back(std::move(row));
        row.clear();
        rowHasData = false;
    };
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = Text[i].unicode();
        if (c == 0x0B)
            c = u'\n';
        if ((c < 32 && c != u'\t' && c != u'\n') || c == 127 || c == 128)
            continue;
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && Text[i + 1] == u'"') {
                    cell += QChar(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += QChar(c);
            }
            continue;
        }
        switch (c) {
        case u'"':
            if (cell.isEmpty() && !wasQuoted) {
                quoted = wasQuoted = true;
                rowHasData = true;
            } else {
                cell += QChar(c);
            }
            break;
        case u',':
            endCell();
            rowHasData = true;
            break;
        case u'\n':
            endRow();
            break;
        default:
            cell += QChar(c);
            rowHasData = true;
            break;
        }
    }
    if (rowHasData || !row.empty() || !cell.isEmpty())
        endRow();

    if (static_cast<size_t>(HeaderLine) >= rows.size()) {
        rows.clear();
    } else {
        rows.erase(rows.begin(), rows.begin() + HeaderLine);
    }
    size_t width = 0;
    for (const TCells& r : rows)
        width = std::max(width, r.size());
    if (width != 0 && rows.size() > static_cast<size_t>(MaxCells) / width)
        throw EInOutError(QStringLiteral("CSVのセルが多すぎます。"));
    for (TCells& r : rows)
        r.resize(width);
    FRows = std::move(rows);
}

QString TCsv::GetCell(int Row, int Col) const {
    if (Row < 0 || Row >= GetRowCount() || Col < 0 || Col >= GetColCount())
        return QString();
    return FRows[Row][Col];
}

TCells TCsv::GetRow(int Row) const {
    if (Row < 0 || Row >= GetRowCount())
        return {};
    return FRows[Row];
}

// ---- TSorter

int TSorter::Compare(const std::vector<TSortInfo>& Keys, const TCells& A, const TCells& B) {
    std::vector<TCsvSorter::TSortInfo> keys;
    keys.reserve(Keys.size());
    for (const TSortInfo& k : Keys)
        keys.push_back({k.Row, k.Order});
    if (TCsvSorter::Compare(keys, A, B))
        return -1;
    if (TCsvSorter::Compare(keys, B, A))
        return 1;
    return 0;
}

void TSorter::Sort(const std::vector<TSortInfo>& Keys, TRows& Rows, bool FirstLineIsTitle) {
    std::vector<TCsvSorter::TSortInfo> keys;
    for (const TSortInfo& k : Keys)
        keys.push_back({k.Row, k.Order});
    TCsvSorter::Sort(keys, Rows, FirstLineIsTitle);
}

QString TSorter::SaveToString(const std::vector<TSortInfo>& Keys) {
    std::vector<TCsvSorter::TSortInfo> keys;
    for (const TSortInfo& k : Keys)
        keys.push_back({k.Row, k.Order});
    return TCsvSorter::SaveToString(keys);
}

std::vector<TSortInfo> TSorter::LoadFromString(const QString& Text) {
    std::vector<TSortInfo> keys;
    for (const auto& k : TCsvSorter::LoadFromString(Text))
        keys.push_back({k.Column, k.Order});
    return keys;
}

// ---- TCSVParser

std::shared_ptr<ICSVData> TCSVParser::LoadFromFile(const QString& FileName, int HeaderLine) {
    TCsv csv;
    csv.LoadFromFile(FileName, HeaderLine);
    return std::make_shared<TCSVData>(csv);
}

THeader::THeader(const TCells& Names) {
    for (size_t i = 0; i < Names.size(); ++i)
        FIndexes.emplace(Names[i], static_cast<int>(i));
}

int THeader::IndexOf(const QString& Name) const {
    const auto it = FIndexes.find(Name);
    return it == FIndexes.end() ? -1 : it->second;
}

QString TRow::GetCell(int Index) const {
    return Index >= 0 && static_cast<size_t>(Index) < FCells.size() ? FCells[Index] : QString();
}

QString TRow::GetCell(const QString& Name) const {
    return GetCell(FHeader ? FHeader->IndexOf(Name) : -1);
}

TCSVData::TCSVData(const TCsv& Csv) : FErrorMessage(Csv.GetErrorMessage()) {
    const TRows& rows = Csv.GetRows();
    FHeader = std::make_shared<THeader>(rows.empty() ? TCells{} : rows.front());
    if (rows.size() > 1)
        FRows.assign(rows.begin() + 1, rows.end());
}

TRow TCSVData::GetRow(int Index) const {
    if (Index < 0 || Index >= GetRowCount())
        return TRow(FHeader, {});
    return TRow(FHeader, FRows[Index]);
}

bool TCSVData::IsHeaderContains(const QStringList& Names) const {
    for (const QString& name : Names)
        if (!FHeader->Contains(name))
            return false;
    return true;
}

std::vector<TRow> TCSVData::Rows() const {
    std::vector<TRow> rows;
    rows.reserve(FRows.size());
    for (const TCells& r : FRows)
        rows.emplace_back(FHeader, r);
    return rows;
}

} // namespace Csv
