#include "TMBOXParser.h"

#include "BigFileReader.h"
#include "CommonArchiversLibrary.h"
#include "Exceptions.h"
#include "FileSearcher.h"
#include "FileUtils.h"
#include "StringUtility.h"
#include "TMail.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int kScanBufferKiB = 10240;
constexpr int kCopyBufferKiB = 1024;
constexpr int kDefaultCodePage = 50220;

// Bytes of the final CR LF, LF or CR.
qsizetype LastLineBreakLength(const QByteArray& bytes) {
    if (bytes.endsWith("\r\n"))
        return 2;
    return bytes.endsWith('\n') || bytes.endsWith('\r') ? 1 : 0;
}

bool StartsWithSeparator(const char* prefix) {
    return std::memcmp(prefix, "From ", 5) == 0;
}

// The lines a found mail shows to AcceptMail, without CR bytes. Bounded per line and per mail, so a
// mail of any size costs the scan at most a fixed amount of memory. The lines live in one buffer,
// each ended by a NUL, and are handed over as slices of it: no allocation per line.
class TLineCollector {
public:
    void Add(const char* data, qint64 length) {
        qint64 room = TMBOXParser::kMaxCollectedLineBytes - (FBytes.size() - FLineStart);
        if (FTotal >= TMBOXParser::kMaxCollectedBytes)
            room = 0;
        if (room > 0)
            FBytes.append(data, qMin(length, room));
    }
    void EndLine() {
        if (FTotal >= TMBOXParser::kMaxCollectedBytes) {
            DropLine();
            return;
        }
        char* line = FBytes.data() + FLineStart;
        char* end = FBytes.data() + FBytes.size();
        qsizetype length = end - line;
        if (std::memchr(line, '\r', size_t(length))) {
            length = std::remove(line, end, '\r') - line;
            FBytes.truncate(FLineStart + length);
        }
        FTotal += length + 1;
        FStarts.push_back(FLineStart);
        FBytes.append('\0');
        FLineStart = FBytes.size();
    }
    void DropLine() { FBytes.truncate(FLineStart); }
    bool HasPartialLine() const { return FBytes.size() > FLineStart; }
    // Forgets the finished lines; the line being read stays.
    void Clear() {
        FBytes.remove(0, FLineStart);
        FLineStart = 0;
        FStarts.clear();
        FTotal = 0;
    }
    // The finished lines, sharing the buffer: while any is held, the next Add copies it.
    QList<QByteArray> Lines() {
        QList<QByteArray> lines;
        lines.reserve(qsizetype(FStarts.size()));
        for (size_t i = 0; i < FStarts.size(); ++i) {
            const qsizetype end = i + 1 < FStarts.size() ? FStarts[i + 1] - 1 : FLineStart - 1;
            lines.append(TUtility::SharedSlice(FBytes, FStarts[i], end - FStarts[i]));
        }
        return lines;
    }

private:
    QByteArray FBytes;
    qsizetype FLineStart = 0; // where the line being read begins in FBytes
    std::vector<qsizetype> FStarts;
    qsizetype FTotal = 0;
};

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
    // A buffer of its own, split into lines by the thread that builds the mail.
    QByteArray buffer;
    ReadBytes(index, buffer);
    return [buffer, option = FParseOption]() mutable -> std::unique_ptr<TBasicMail> {
        return std::make_unique<TMail>(TUtility::SplitLineShared(buffer), option, kDefaultCodePage, QString());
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
    const TMailExtent& mail = FMails[size_t(index)];
    if (mail.Length > kMaxMailBytes)
        throw EInOutError(
            QStringLiteral("メールが大きすぎるため読み込めません (%1 バイト)。").arg(mail.Length));
    FReader->Read(mail.Start, mail.Length, buffer);
    buffer.chop(LastLineBreakLength(buffer));
    return true;
}

bool TMBOXParser::AcceptMail(const QList<QByteArray>& /*lines*/) {
    return true;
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
        FReader.reset();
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
    FReader.reset();
    FReader = std::make_unique<TBigFileReader>(std::move(stream), kScanBufferKiB);

    TLineCollector lines;
    const bool collect = WantsLines();
    qint64 chunkPos = 0;  // offset of the chunk's first byte
    qint64 lineStart = 0; // offset of the current line's first byte
    char prefix[5];       // the current line's first bytes, CR left out
    int prefixLength = 0;
    bool classified = false; // whether the current line is known to be a separator line or not
    bool leading = true;     // no line but blank ones seen yet
    bool awaitingStart = true;
    qint64 start = -1; // where the current mail begins; -1: none

    auto addMail = [&](qint64 begin, qint64 length) {
        if (!AcceptMail(lines.Lines()))
            return;
        if (FMails.size() >= size_t(INT_MAX))
            throw EInOutError(QStringLiteral("メールの数が多すぎるため読み込めません。"));
        FMails.push_back({begin, length});
    };
    auto classify = [&](bool separator) {
        classified = true;
        if (leading) {
            leading = false;
            // A mailbox that lacks its first separator line still begins with a mail.
            if (!separator) {
                awaitingStart = false;
                start = lineStart;
            }
        }
        if (!separator)
            return;
        // A mail of one byte or less (two separators in a row, or one bare line break) is no mail.
        if (start >= 0 && lineStart - start > 1)
            addMail(start, lineStart - start);
        start = -1;
        awaitingStart = true;
        lines.Clear();
    };

    const char* data = nullptr;
    qint64 length = 0;
    bool first = true;
    while (FReader->ReadChunk(data, length)) {
        qint64 i = 0;
        if (first) {
            first = false;
            // A byte-order mark in front of the first separator line is not part of any mail.
            if (length >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
                i = lineStart = 3;
        }
        while (i < length) {
            const void* found = std::memchr(data + i, '\n', size_t(length - i));
            const qint64 end = found ? static_cast<const char*>(found) - data : length;
            for (qint64 j = i; !classified && j < end; ++j) {
                if (data[j] == '\r')
                    continue;
                prefix[prefixLength++] = data[j];
                if (prefixLength == 5)
                    classify(StartsWithSeparator(prefix));
            }
            if (collect)
                lines.Add(data + i, end - i);
            if (!found) {
                i = end;
                continue;
            }
            const qint64 lineFeed = chunkPos + end;
            if (leading && prefixLength == 0) {
                lines.DropLine(); // blank lines in front of the first mail
            } else {
                if (!classified)
                    classify(false);
                if (awaitingStart) {
                    awaitingStart = false;
                    start = lineFeed + 1;
                }
                lines.EndLine();
            }
            lineStart = lineFeed + 1;
            prefixLength = 0;
            classified = false;
            i = end + 1;
        }
        chunkPos += length;
    }
    if (!classified && prefixLength > 0)
        classify(false);
    if (start >= 0) {
        if (lines.HasPartialLine())
            lines.EndLine();
        addMail(start, chunkPos - start);
    }
}

QByteArray TMBOXParser::RemoveLastLineBreak(const QByteArray& bytes) {
    return bytes.left(bytes.size() - LastLineBreakLength(bytes));
}
