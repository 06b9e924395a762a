#include "TMBOXParser.h"

#include "BigFileReader.h"
#include "CommonArchiversLibrary.h"
#include "Exceptions.h"
#include "FileOps.h"
#include "FileSearcher.h"
#include "FileUtils.h"
#include "StringUtility.h"
#include "TMail.h"
#include "WorkThreads.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <unistd.h>

// The scanned stream, owned and read at any offset by several threads at once.
class TMBOXStreamAccess {
public:
    explicit TMBOXStreamAccess(std::unique_ptr<QIODevice> stream) : FStream(std::move(stream)) {
        if (!FStream->isOpen() && !FStream->open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("ストリームの読み込みエラーです。") + FStream->errorString());
        const auto* file = qobject_cast<QFile*>(FStream.get());
        FHandle = file ? file->handle() : -1;
        FSize = FStream->size();
    }
    qint64 Size() const { return FSize; }
    // Up to length bytes from offset; fewer only at the end of the stream.
    qint64 Read(qint64 offset, char* data, qint64 length) {
        length = std::max<qint64>(0, std::min(length, FSize - offset));
        qint64 done = 0;
        if (FHandle >= 0) {
            while (done < length) {
                const ssize_t n = ::pread(FHandle, data + done, size_t(length - done), off_t(offset + done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    throw EInOutError(QStringLiteral("ストリームの読み込みエラーです。") +
                                      Platform::SystemErrorText(errno));
                if (n == 0)
                    break;
                done += n;
            }
            return done;
        }
        const std::lock_guard lock(FMutex);
        if (!FStream->seek(offset))
            throw EInOutError(QStringLiteral("ストリームの読み込みエラーです。") + FStream->errorString());
        while (done < length) {
            const qint64 n = FStream->read(data + done, length - done);
            if (n < 0)
                throw EInOutError(QStringLiteral("ストリームの読み込みエラーです。") +
                                  FStream->errorString());
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

private:
    std::unique_ptr<QIODevice> FStream;
    int FHandle = -1;
    qint64 FSize = 0;
    std::mutex FMutex; // for a stream without a file handle
};

namespace {

struct TSeparatorLine {
    qint64 Line = 0;     // where the line begins
    qint64 LineFeed = 0; // its line feed; -1 when the stream ends in the line
};

constexpr int kCopyBufferKiB = 1024;
constexpr int kDefaultCodePage = 50220;

// Bytes of the final CR LF, LF or CR.
qsizetype LastLineBreakLength(const QByteArray& bytes) {
    if (bytes.endsWith("\r\n"))
        return 2;
    return bytes.endsWith('\n') || bytes.endsWith('\r') ? 1 : 0;
}

// The bytes of a mail without its last line break.
void ReadExtent(TMBOXStreamAccess& access, const TMailExtent& mail, QByteArray& buffer, const QString& path) {
    if (mail.Length > TMBOXParser::kMaxMailBytes)
        throw EMailTooLargeError(QStringLiteral("%1 の中のメール（%2 バイト）は大きすぎる（%3 MB まで）ため、"
                                                "読み込めません。")
                                     .arg(path)
                                     .arg(mail.Length)
                                     .arg(TMBOXParser::kMaxMailBytes >> 20));
    buffer.resize(mail.Length);
    if (access.Read(mail.Start, buffer.data(), mail.Length) != mail.Length)
        throw EInOutError(QStringLiteral("ストリームの読み込みエラーです。"));
    buffer.chop(LastLineBreakLength(buffer));
}

bool StartsWithSeparator(const char* prefix) {
    return std::memcmp(prefix, "From ", 5) == 0;
}

// The lines a found mail shows to AcceptMail, without CR bytes. Bounded per line and per mail, so a
// mail of any size costs the scan at most a fixed amount of memory.
class TLineCollector {
public:
    // A whole line of block, kept as a slice of it where the bounds and the CR rule leave its bytes
    // as they stand: no copy for most lines.
    void AddLine(QByteArray& block, qsizetype pos, qsizetype length) {
        if (Full())
            return;
        length = std::min(length, TMBOXParser::kMaxCollectedLineBytes);
        const char* data = block.constData() + pos;
        const auto* cr = static_cast<const char*>(std::memchr(data, '\r', size_t(length)));
        if (cr && cr + 1 < data + length)
            Push(WithoutCR(QByteArray(data, length)));
        else
            Push(TUtility::SharedSlice(block, pos, cr ? length - 1 : length));
    }
    // A piece of a line read in parts; EndLine ends the line.
    void Add(const char* data, qint64 length) {
        const qint64 room = Full() ? 0 : TMBOXParser::kMaxCollectedLineBytes - FPending.size();
        if (room > 0)
            FPending.append(data, qMin(length, room));
    }
    void EndLine() {
        QByteArray line = std::exchange(FPending, QByteArray());
        if (!Full())
            Push(WithoutCR(std::move(line)));
    }
    bool HasPartialLine() const { return !FPending.isEmpty(); }
    // Whether no further line can be taken.
    bool Full() const { return FTotal >= TMBOXParser::kMaxCollectedBytes; }
    QList<QByteArray> TakeLines() { return std::exchange(FLines, QList<QByteArray>()); }

private:
    static QByteArray WithoutCR(QByteArray line) {
        line.removeIf([](char c) { return c == '\r'; });
        return line;
    }
    void Push(QByteArray line) {
        FTotal += line.size() + 1;
        FLines.append(std::move(line));
    }

    QList<QByteArray> FLines;
    QByteArray FPending; // the line being read in parts
    qsizetype FTotal = 0;
};

// Reads the stream forward from an offset, a block at a time, up to limit (-1: to the end).
class TForwardReader {
public:
    TForwardReader(TMBOXStreamAccess& access, qint64 from, qint64 limit = -1)
        : FAccess(access), FPos(from), FLimit(limit < 0 ? access.Size() : std::min(limit, access.Size())) {}
    // The next block and the offset of its first byte; false at the end.
    bool Next(const char*& data, qint64& length, qint64& at) {
        const qint64 want = std::min(kScanBlockBytes, FLimit - FPos);
        if (want <= 0)
            return false;
        if (qint64(FBuffer.size()) < want)
            FBuffer.resize(size_t(want));
        length = FAccess.Read(FPos, FBuffer.data(), want);
        if (length <= 0)
            return false;
        data = FBuffer.data();
        at = FPos;
        FPos += length;
        return true;
    }

private:
    static constexpr qint64 kScanBlockBytes = qint64(1) << 20;
    TMBOXStreamAccess& FAccess;
    qint64 FPos;
    const qint64 FLimit;
    std::vector<char> FBuffer;
};

// Where the first line that is not blank (not only CR bytes) begins; -1 when there is none.
qint64 FindFirstLine(TMBOXStreamAccess& access, qint64 first) {
    TForwardReader reader(access, first);
    const char* data = nullptr;
    qint64 length = 0;
    qint64 at = 0;
    qint64 lineStart = first;
    while (reader.Next(data, length, at)) {
        for (qint64 i = 0; i < length; ++i) {
            if (data[i] == '\n')
                lineStart = at + i + 1;
            else if (data[i] != '\r')
                return lineStart;
        }
    }
    return -1;
}

// The separator lines among those that begin in [begin, end): lines whose first five bytes, CR bytes
// left out, are "From ". A line begins at first or after a line feed; one that begins in the
// stretch is read to its end, past the stretch if need be.
std::vector<TSeparatorLine> FindSeparators(TMBOXStreamAccess& access, qint64 first, qint64 begin,
                                           qint64 end) {
    std::vector<TSeparatorLine> found;
    if (begin >= end)
        return found;
    // Whether a line begins at begin is told by the byte before it.
    bool skipping = begin > first; // in a line that began before the stretch
    TForwardReader reader(access, skipping ? begin - 1 : begin);
    qint64 lineStart = begin;
    char prefix[5];
    int prefixLength = 0;
    bool classified = false;
    bool separator = false;
    const char* data = nullptr;
    qint64 length = 0;
    qint64 at = 0;
    while (reader.Next(data, length, at)) {
        qint64 i = 0;
        while (i < length) {
            if (!skipping && !classified) {
                // Most lines show their first five bytes at once, with no CR or line feed among them.
                if (prefixLength == 0 && i + 5 <= length && !std::memchr(data + i, '\r', 5) &&
                    !std::memchr(data + i, '\n', 5)) {
                    classified = true;
                    separator = StartsWithSeparator(data + i);
                    i += 5;
                }
                for (; i < length && data[i] != '\n' && !classified; ++i) {
                    if (data[i] == '\r')
                        continue;
                    prefix[prefixLength++] = data[i];
                    if (prefixLength == 5) {
                        classified = true;
                        separator = StartsWithSeparator(prefix);
                    }
                }
                if (i == length)
                    break;
            }
            const void* lineFeed = std::memchr(data + i, '\n', size_t(length - i));
            if (!lineFeed)
                break;
            const qint64 lf = at + (static_cast<const char*>(lineFeed) - data);
            if (!skipping && separator)
                found.push_back({lineStart, lf});
            lineStart = lf + 1;
            if (lineStart >= end)
                return found;
            skipping = false;
            prefixLength = 0;
            classified = false;
            separator = false;
            i = lf + 1 - at;
        }
    }
    // The stream ends in this line.
    if (!skipping && separator)
        found.push_back({lineStart, -1});
    return found;
}

// The lines of a mail read whole, as the scan shows them to AcceptMail: slices of the block.
QList<QByteArray> LinesOfBlock(QByteArray& block) {
    TLineCollector lines;
    const char* data = block.constData();
    for (qsizetype i = 0; i < block.size() && !lines.Full();) {
        const auto* found = static_cast<const char*>(std::memchr(data + i, '\n', size_t(block.size() - i)));
        const qsizetype lineEnd = found ? found - data : block.size();
        lines.AddLine(block, i, lineEnd - i);
        i = lineEnd + 1;
    }
    return lines.TakeLines();
}

// The lines of [from, to) as the scan shows them to AcceptMail, for a mail too large to read at
// once: read in blocks, its lines copied.
QList<QByteArray> CollectLinesInParts(TMBOXStreamAccess& access, qint64 from, qint64 to) {
    TLineCollector lines;
    TForwardReader reader(access, from, to);
    const char* data = nullptr;
    qint64 length = 0;
    qint64 at = 0;
    while (!lines.Full() && reader.Next(data, length, at)) {
        qint64 i = 0;
        while (i < length) {
            const void* found = std::memchr(data + i, '\n', size_t(length - i));
            const qint64 lineEnd = found ? static_cast<const char*>(found) - data : length;
            lines.Add(data + i, lineEnd - i);
            if (!found)
                break;
            lines.EndLine();
            i = lineEnd + 1;
        }
    }
    if (lines.HasPartialLine())
        lines.EndLine();
    return lines.TakeLines();
}

} // namespace

TMBOXParser::TMBOXParser(const QString& path, TParseOption option) : FPath(path), FParseOption(option) {}

TMBOXParser::~TMBOXParser() = default;

int TMBOXParser::GetCount() {
    if (!FOpened)
        Open();
    return int(FMails.size());
}

std::unique_ptr<TBasicMail> TMBOXParser::CreateMail(int index, const QString& attachmentFolder) {
    return std::make_unique<TMail>(GetMail(index), FParseOption, kDefaultCodePage, attachmentFolder);
}

TBasicMailParser::TMailBuilder TMBOXParser::ReadMail(int index) {
    if (index < 0 || index >= GetCount())
        return [option = FParseOption]() -> std::unique_ptr<TBasicMail> {
            return std::make_unique<TMail>(QList<QByteArray>(), option, kDefaultCodePage, QString());
        };
    // The thread that builds the mail reads it too, into a buffer of its own, so that mails are read
    // side by side and their memory is taken and given back by one thread.
    return [access = FAccess.get(), mail = FMails[size_t(index)], option = FParseOption, path = FPath]() {
        QByteArray buffer;
        ReadExtent(*access, mail, buffer, path);
        return std::unique_ptr<TBasicMail>(
            std::make_unique<TMail>(TUtility::SplitLineShared(buffer), option, kDefaultCodePage, QString()));
    };
}

QString TMBOXParser::GetSourcePath() const {
    return FPath;
}

QList<QByteArray> TMBOXParser::GetMail(int index) {
    // The last mail's buffer is read into again once nothing holds its lines any more, so a big
    // mailbox costs no fresh allocation per mail; the lines share the buffer instead of copying it.
    if (!FMailBuffer.isDetached() || FMailBuffer.capacity() > kKeptBufferBytes)
        FMailBuffer = QByteArray();
    if (!ReadBytes(index, FMailBuffer))
        return {};
    return TUtility::SplitLineShared(FMailBuffer);
}

bool TMBOXParser::ReadBytes(int index, QByteArray& buffer) {
    if (index < 0 || index >= GetCount())
        return false;
    ReadExtent(*FAccess, FMails[size_t(index)], buffer, FPath);
    return true;
}

bool TMBOXParser::AcceptMail(const QList<QByteArray>& /*lines*/) {
    return true;
}

std::optional<bool> TMBOXParser::AcceptMailBytes(const QByteArray& /*bytes*/) const {
    return std::nullopt;
}

void TMBOXParser::Open() {
    // A failed open is not repeated: the source stays empty.
    FOpened = true;
    try {
        if (TArchiver::GetArchiveType(FPath) != TArchieveType::NONE)
            OpenArchive(FPath);
        else
            OpenFile(FPath);
    } catch (...) {
        FMails.clear();
        FAccess.reset();
        throw;
    }
}

void TMBOXParser::OpenFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return;
    // A folder or a pipe is no mailbox, and reading a pipe might never end.
    if (!info.isFile())
        throw EInOutError(
            QStringLiteral("ファイル %1 を開けません。通常のファイルではありません。").arg(path));
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: the reader has its own buffer for the scan, and a mail is read straight into its
    // own; a QFile buffer in between would copy every byte once more.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EInOutError(QStringLiteral("ファイル %1 を開けません。%2").arg(path, file->errorString()));
    Scan(std::move(file));
}

void TMBOXParser::OpenArchive(const QString& path) {
    // Removed with everything in it when this guard goes, on every path.
    const ITempDirectoryPtr folder = TUtility::CreateTempDirectory(false);
    TArchiver archiver;
    if (!archiver.Melt(path, folder->GetPath())) {
        // Here no archiver shows its own message first, so an empty one gets a text of ours.
        throw Exception(archiver.FMessage.isEmpty()
                            ? QStringLiteral("圧縮ファイル %1 を展開できませんでした。").arg(path)
                            : archiver.FMessage);
    }

    TFileSearcher searcher;
    searcher.SetFolder(folder->GetPath());
    searcher.SetSearchSubFolders(true);
    searcher.SetExtensions({QStringLiteral("*")});
    QStringList kept;
    while (searcher.FindNext()) {
        QFile file(searcher.GetFileName());
        if (file.open(QIODevice::ReadOnly) && file.read(5) == "From ")
            kept << file.fileName();
    }
    if (!kept.isEmpty())
        OpenFiles(kept);
}

void TMBOXParser::OpenFiles(const QStringList& files) {
    // The joined mailboxes go to a private temporary file rather than into memory, so an archive of
    // any size costs no more memory than a plain mailbox. Its name is removed at once: the open file
    // lives on until the source is destroyed, and nothing is left behind on any path.
    const QString name = TFileUtils::CreateTempFileName(QString(), QStringLiteral("mbx"));
    auto joined = std::make_unique<QFile>(name);
    const bool opened = joined->open(QIODevice::ReadWrite);
    QFile::remove(name);
    if (!opened)
        throw EInOutError(QStringLiteral("一時ファイルの作成に失敗しました。%1").arg(joined->errorString()));

    auto write = [&](const char* data, qint64 length) {
        if (joined->write(data, length) != length)
            throw EInOutError(
                QStringLiteral("一時ファイルへの書き込みに失敗しました。%1").arg(joined->errorString()));
    };
    char last = '\n';
    for (const QString& file : files) {
        if (last != '\n')
            write("\n", 1);
        TBigFileReader reader(file, kCopyBufferKiB);
        const char* data = nullptr;
        qint64 length = 0;
        while (reader.ReadChunk(data, length)) {
            write(data, length);
            last = data[length - 1];
        }
    }
    if (!joined->flush())
        throw EInOutError(
            QStringLiteral("一時ファイルへの書き込みに失敗しました。%1").arg(joined->errorString()));
    Scan(std::move(joined));
}

void TMBOXParser::Scan(std::unique_ptr<QIODevice> stream) {
    FMails.clear();
    FAccess.reset();
    FAccess = std::make_unique<TMBOXStreamAccess>(std::move(stream));
    TMBOXStreamAccess& access = *FAccess;
    const qint64 size = access.Size();

    // A byte-order mark in front of the first separator line is not part of any mail.
    char head[3] = {};
    const qint64 first = access.Read(0, head, 3) == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    // Blank lines in front of the first mail are no part of it.
    const qint64 firstLine = FindFirstLine(access, first);
    if (firstLine < 0)
        return;

    // The separator lines, found by several threads in stretches of the stream.
    const int threads = FScanThreads > 0 ? FScanThreads : ConversionThreadCount();
    const qint64 segment = FScanSegmentBytes > 0 ? FScanSegmentBytes : kScanSegmentBytes;
    const qint64 segments = std::max<qint64>(1, (size - firstLine + segment - 1) / segment);
    if (segments > INT_MAX)
        throw EInOutError(QStringLiteral("メールの数が多すぎるため読み込めません。"));
    std::vector<std::vector<TSeparatorLine>> found(static_cast<size_t>(segments));
    RunTasks(int(segments), threads, [&](int i) {
        const qint64 begin = firstLine + qint64(i) * segment;
        found[size_t(i)] = FindSeparators(access, firstLine, begin, std::min(size, begin + segment));
    });

    // The mails between them. AcceptMail is shown the lines from a mail's separator line (or the
    // first line, for a mailbox that lacks its first separator) up to the mail's end.
    const bool wantsLines = WantsLines();
    std::vector<qint64> linesFrom;
    size_t separators = 0;
    for (const std::vector<TSeparatorLine>& lines : found)
        separators += lines.size();
    FMails.reserve(separators + 1);
    if (wantsLines)
        linesFrom.reserve(separators + 1);
    qint64 start = -1;
    qint64 from = firstLine;
    const bool separatorFirst = std::any_of(found.begin(), found.end(), [&](const auto& lines) {
        return !lines.empty() && lines.front().Line == firstLine;
    });
    if (!separatorFirst)
        start = firstLine;
    auto add = [&](qint64 end) {
        if (FMails.size() >= size_t(INT_MAX))
            throw EInOutError(QStringLiteral("メールの数が多すぎるため読み込めません。"));
        FMails.push_back({start, end - start});
        if (wantsLines)
            linesFrom.push_back(from);
    };
    for (std::vector<TSeparatorLine>& lines : found) {
        for (const TSeparatorLine& separator : lines) {
            // A mail of one byte or less (two separators in a row, or one bare line break) is no mail.
            if (start >= 0 && separator.Line - start > 1)
                add(separator.Line);
            start = separator.LineFeed >= 0 ? separator.LineFeed + 1 : -1;
            from = separator.Line;
        }
        std::vector<TSeparatorLine>().swap(lines); // a large mailbox has many
    }
    if (start >= 0)
        add(size);
    if (!wantsLines)
        return;

    std::vector<char> accepted(FMails.size(), 1);
    constexpr int kMailsPerTask = 256;
    const qint64 tasks = (qint64(FMails.size()) + kMailsPerTask - 1) / kMailsPerTask;
    RunTasks(int(tasks), threads, [&](int task) {
        const size_t first = size_t(task) * kMailsPerTask;
        for (size_t m = first; m < std::min(FMails.size(), first + kMailsPerTask); ++m) {
            const TMailExtent& mail = FMails[m];
            accepted[m] = AcceptExtent(access, linesFrom[m], mail.Start + mail.Length) ? 1 : 0;
        }
    });
    size_t kept = 0;
    for (size_t m = 0; m < FMails.size(); ++m)
        if (accepted[m])
            FMails[kept++] = FMails[m];
    FMails.resize(kept);
}

bool TMBOXParser::AcceptExtent(TMBOXStreamAccess& access, qint64 from, qint64 to) {
    constexpr qint64 kWholeReadBytes = qint64(1) << 20;
    if (to - from > kWholeReadBytes)
        return AcceptMail(CollectLinesInParts(access, from, to));
    QByteArray block(to - from, Qt::Uninitialized);
    block.truncate(access.Read(from, block.data(), block.size()));
    if (const std::optional<bool> verdict = AcceptMailBytes(block))
        return *verdict;
    return AcceptMail(LinesOfBlock(block));
}

void TMBOXParser::SetScanSplit(qint64 segmentBytes, int threads) {
    FScanSegmentBytes = segmentBytes;
    FScanThreads = threads;
}

QByteArray TMBOXParser::RemoveLastLineBreak(const QByteArray& bytes) {
    return bytes.left(bytes.size() - LastLineBreakLength(bytes));
}
