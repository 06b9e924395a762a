/*
 * Turns a message number into that message's raw lines in four hops: the file header gives the
 * root and size of a tree, the tree gives the offset of an info object, the info object gives the
 * first text block and the times, and the chain of blocks gives the text. Open must have run
 * before a message can be read; GetCount runs it on first use, and ReadMessage goes through
 * GetCount itself. The reads share one QFile, but ReadAt seeks first, so no read depends on where
 * the last one stopped. Tree nodes, info objects and text blocks begin with their own offset,
 * which is compared before their other fields are used.
 */
#include "TOeDbx.h"

#include "StringUtility.h"
#include "TDBXMail.h"

#include <QDateTime>
#include <QTimeZone>

#include <climits>

namespace TOeDbx {

namespace {

// Used by both CreateMail and ReadMail, so a mail is decoded alike whichever way it is built.
constexpr int kDefaultCodePage = 50220;
// The colon belongs to the key, as in the other raw header names of TExtraFields.
const QByteArray kSendKey = QByteArrayLiteral("X-OE-SEND:");
const QByteArray kReceivedKey = QByteArrayLiteral("X-OE-RECEIVED:");

// Built byte by byte, so neither host byte order nor alignment matters: 04 01 00 00 gives 260. The
// caller must have four bytes at p.
std::uint32_t Le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
           std::uint32_t(u[3]) << 24;
}

// Reads exactly length bytes at offset; false when the file does not hold them all.
bool ReadAt(QFile& file, qint64 offset, qint64 length, QByteArray& out) {
    // The length is compared with what remains after offset, because offset + length could
    // overflow. In a file of 1000 bytes, offset 900 allows a length of 100 but not 101.
    if (offset < 0 || length < 0 || offset > file.size() || length > file.size() - offset)
        return false;
    if (!file.seek(offset))
        return false;
    out.resize(length);
    qint64 done = 0;
    // A read may deliver less than was asked for, so it is repeated until the buffer is full. Both
    // an error (-1) and the end of the file (0) give false, and out then holds unusable bytes.
    while (done < length) {
        const qint64 n = file.read(out.data() + done, length - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

struct TFieldName {
    const char* Name;
    int Type;
};

// The position in this table is the field number, so rows must not be moved or removed: row 4
// belongs to kFieldTextOffset and row 18 to kFieldReceiveTime.
const TFieldName kMessageFields[DbxIndexedInfo::kFieldCount] = {
    {"message index", 1},
    {"flags", 1},
    {"time message created/send", 2},
    {"body lines", 1},
    {"message address", 1},
    {"original subject", 4},
    {"time message saved", 2},
    {"message id", 4},
    {"subject", 4},
    {"sender eMail address and name", 4},
    {"answered to message id", 4},
    {"server/newsgroup/message number", 4},
    {"server", 4},
    {"sender name", 4},
    {"sender eMail address", 4},
    {"id 0f", 0},
    {"message priority", 1},
    {"message text length", 1},
    {"time message created/received", 2},
    {"receiver name", 4},
    {"receiver eMail address", 4},
    {"id 15", 0},
    {"id 16", 1},
    {"id 17", 0},
    {"id 18", 1},
    {"id 19", 1},
    {"OE account name", 4},
    {"OE account registry key", 4},
    {"message text structure", 8},
    {"id 1d", 0},
    {"id 1e", 0},
    {"id 1f", 0},
};

} // namespace

// ---- tree

DbxTree::DbxTree(QFile& file, std::uint32_t root, std::uint32_t count) : FCount(count) {
    // Never more than the file's nodes could hold, however large the count it claims.
    const qint64 bound = (file.size() / kNodeSize + 1) * (kMaxEntries + 1);
    // The bound limits only this advance reservation. A file of 6360 bytes gives (10 + 1) * 52 =
    // 572 slots, even if it claims billions of messages.
    try {
        FValues.reserve(size_t(qMin<qint64>(count, bound)));
    } catch (const std::bad_alloc&) {
        throw DbxException("Error allocating memory !");
    }
    // The root has no parent, written as 0, and must yield exactly the count from the file header.
    ReadNode(file, root, 0, 0, count, 0);
}

// The constructor succeeds only when the walk found FCount values, so a finished tree has an entry
// for every index below that count.
std::uint32_t DbxTree::GetValue(std::uint32_t index) const {
    if (index >= FValues.size())
        throw DbxException("Wrong index !");
    return FValues[index];
}

// Walks in order: first the subtree left of the entries, then each entry's value followed by the
// subtree behind it. This order makes an index into FValues the message number. position is how
// many values come before this subtree, and count is how many the parent says it holds.
std::uint32_t DbxTree::ReadNode(QFile& file, std::uint32_t offset, std::uint32_t parent,
                                std::uint64_t position, std::uint64_t count, int depth) {
    // Both are 64 bits wide, so the sum of two 32-bit counts cannot wrap round and slip under
    // FCount.
    if (position + count > FCount)
        throw DbxException("To many values to read !");
    if (depth > kMaxDepth)
        throw DbxException("Message tree too deep !");
    // A node reached a second time would make the walk go round in circles or multiply.
    if (!FVisited.insert(offset).second)
        throw DbxException("Node reached twice !");
    QByteArray node;
    if (!ReadAt(file, offset, kNodeSize, node))
        throw DbxException("Error reading node from input stream !");
    const char* d = node.constData();
    if (Le32(d) != offset)
        throw DbxException("Wrong object marker !");
    if (Le32(d + 12) != parent)
        throw DbxException("Wrong parent !");
    // The byte could say 255. 51 entries of 12 bytes after the 24-byte head end exactly at 636, so
    // this limit keeps the entry reads below inside the node.
    const int entries = static_cast<unsigned char>(d[17]);
    if (entries > kMaxEntries)
        throw DbxException("Wrong value for entries !");

    std::uint64_t found = 0;
    if (const std::uint32_t child = Le32(d + 8); child != 0) {
        const std::uint32_t childCount = Le32(d + 20);
        ReadNode(file, child, offset, position, childCount, depth + 1);
        // The claimed count can be added as it is, because the call throws unless the child held
        // exactly that many.
        found += childCount;
    }
    for (int i = 0; i < entries; ++i) {
        const char* entry = d + 24 + 12 * i;
        // An entry with value 0 adds no message, but its child is still followed.
        if (const std::uint32_t value = Le32(entry); value != 0) {
            // Checked before the push, so FValues never grows beyond FCount even when the counts
            // inside the nodes are wrong.
            if (position + found + 1 > FCount)
                throw DbxException("To many values !");
            FValues.push_back(value);
            ++found;
        }
        if (const std::uint32_t child = Le32(entry + 4); child != 0) {
            const std::uint32_t childCount = Le32(entry + 8);
            ReadNode(file, child, offset, position + found, childCount, depth + 1);
            found += childCount;
        }
    }
    // Example: a left child claiming 3 and two entries with values but no children make 5; a
    // parent that claimed 4 or 6 ends here.
    if (found != count)
        throw DbxException("Wrong number of values found!");
    return std::uint32_t(found);
}

// ---- indexed info

DbxIndexedInfo::DbxIndexedInfo(QFile& file, std::uint32_t offset) : FOffset(offset) {
    // -1 marks an absent field. The length cannot serve for this, since a field may be present
    // with no bytes.
    FStart.fill(-1);
    FLength.fill(0);
    QByteArray header;
    if (!ReadAt(file, offset, 12, header))
        throw DbxException("Error reading from input stream !");
    if (Le32(header.constData()) != offset)
        throw DbxException("Wrong object marker !");
    FBodyLength = Le32(header.constData() + 4);
    FEntries = static_cast<unsigned char>(header[10]);
    if (!ReadAt(file, qint64(offset) + 12, FBodyLength, FBody))
        throw DbxException("Error reading from input stream !");
    // The body starts with a table of 4-byte entries, and the data follows. With 3 entries in a
    // body of 40 bytes, the data starts at 12 and is 28 bytes long.
    const qsizetype dataStart = qsizetype(FEntries) * 4;
    if (dataStart > FBody.size())
        throw DbxException("Error reading from input stream !");
    const qsizetype dataLength = FBody.size() - dataStart;

    int lastIndirect = -1; // the field whose value runs up to the next indirect value
    for (int i = 0; i < FEntries; ++i) {
        const char* entry = FBody.constData() + 4 * i;
        const auto first = static_cast<unsigned char>(entry[0]);
        const int field = first & 0x7F;
        // Seven bits reach 127, so the number is checked before it indexes the arrays and shifts
        // the mask.
        if (field >= kFieldCount)
            throw DbxException("Index to big !");
        // With the top bit set, the value is the three bytes after the tag, inside the table
        // itself: 84 10 02 00 is field 4 with value 528.
        if (first & 0x80) {
            FStart[field] = 4 * i + 1;
            FLength[field] = 3;
        } else {
            // Dropping the tag byte leaves a 24-bit distance from the start of the data: 08 05 00
            // 00 puts field 8 five bytes in.
            const qsizetype at = qsizetype(Le32(entry) >> 8);
            if (at > dataLength)
                throw DbxException("Error reading from input stream !");
            // An entry stores no length, so a value ends where the next indirect one starts:
            // distances 0 and 5 give the first a length of 5. Direct entries in between do not
            // touch lastIndirect.
            if (lastIndirect >= 0) {
                const qsizetype length = dataStart + at - FStart[lastIndirect];
                // Values lie in entry order; one that starts before its predecessor is damage.
                if (length < 0)
                    throw DbxException("Error reading from input stream !");
                FLength[lastIndirect] = length;
            }
            FStart[field] = dataStart + at;
            FLength[field] = 0;
            lastIndirect = field;
        }
        FMask |= std::uint32_t(1) << field;
    }
    // The last indirect value has no successor and takes the rest of the body.
    if (lastIndirect >= 0)
        FLength[lastIndirect] = FBody.size() - FStart[lastIndirect];
}

DbxIndexedInfo::~DbxIndexedInfo() = default;

QString DbxIndexedInfo::GetIndexText(int index) const {
    if (index < 0 || index >= kFieldCount)
        throw DbxException("Wrong index !");
    return QString();
}

int DbxIndexedInfo::GetIndexDataType(int index) const {
    if (index < 0 || index >= kFieldCount)
        throw DbxException("Wrong index !");
    return 0;
}

// The view points into FBody, so it must not outlive this object. A field that is present but
// empty gives a view that is not null, which is how ReadMessage tells absent from empty.
QByteArrayView DbxIndexedInfo::GetValuePointer(int index) const {
    if (index < 0 || index >= kFieldCount)
        throw DbxException("Index to big !");
    if (FStart[size_t(index)] < 0)
        return QByteArrayView();
    return QByteArrayView(FBody.constData() + FStart[size_t(index)], FLength[size_t(index)]);
}

// Works for direct values too, whose three bytes leave the top byte 0. A stored 0 and an absent
// field look the same here; ask GetValuePointer to tell them apart.
std::uint32_t DbxIndexedInfo::GetValue(int index) const {
    const QByteArrayView value = GetValuePointer(index);
    std::uint32_t result = 0;
    for (qsizetype i = 0; i < qMin<qsizetype>(value.size(), 4); ++i)
        result |= std::uint32_t(static_cast<unsigned char>(value[i])) << (8 * i);
    return result;
}

QString DbxMessageInfo::GetIndexText(int index) const {
    if (index < 0 || index >= kFieldCount)
        throw DbxException("Wrong index !");
    return QString::fromLatin1(kMessageFields[index].Name);
}

int DbxMessageInfo::GetIndexDataType(int index) const {
    if (index < 0 || index >= kFieldCount)
        throw DbxException("Wrong index !");
    return kMessageFields[index].Type;
}

// ---- message text

DbxMessage::DbxMessage(QFile& file, std::uint32_t firstBlock) : FOffset(firstBlock) {
    struct TBlock {
        qint64 Offset;
        qint64 Length;
    };
    // The whole chain is checked before any text is read, so the total is known for one
    // reservation and a damaged chain costs no large reads.
    std::vector<TBlock> blocks;
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t offset = firstBlock; offset != 0;) {
        // A chain that comes back to a block would never end.
        if (!seen.insert(offset).second)
            throw DbxException("Text blocks form a loop !");
        QByteArray header;
        if (!ReadAt(file, offset, kBlockHeaderSize, header))
            throw DbxException("Error reading from input stream !");
        if (Le32(header.constData()) != offset)
            throw DbxException("Wrong object marker !");
        const qint64 length = Le32(header.constData() + 8);
        if (length > file.size() - offset - kBlockHeaderSize)
            throw DbxException("Error reading from input stream !");
        // Checked after each block, so a long chain stops as soon as the sum passes the limit.
        FLength += length;
        if (FLength > kMaxTextBytes)
            throw DbxException("Message text too large !");
        blocks.push_back({offset + kBlockHeaderSize, length});
        offset = Le32(header.constData() + 12);
    }
    // Also reached when firstBlock is 0, since the loop then never runs.
    if (FLength == 0)
        throw DbxException("No text found !");
    FText.reserve(FLength);
    QByteArray bytes;
    for (const TBlock& block : blocks) {
        if (!ReadAt(file, block.Offset, block.Length, bytes))
            throw DbxException("Error reading from input stream !");
        FText += bytes;
    }
    // The text ends at the first zero byte. FLength keeps the sum of the blocks, so GetLength can
    // be larger than the size of GetText.
    if (const qsizetype zero = FText.indexOf('\0'); zero >= 0)
        FText.truncate(zero);
}

// ---- parser

TDBXParser::TDBXParser(const QString& path, TParseOption option) : FPath(path), FParseOption(option) {}

TDBXParser::~TDBXParser() = default;

// Fills the members in steps: file, header, tree, then count. GetCount takes a set FHeader to mean
// that opening was already tried.
void TDBXParser::Open() {
    auto file = std::make_unique<QFile>(FPath);
    if (!file->open(QIODevice::ReadOnly)) {
        throw DbxException(
            QStringLiteral("ファイルのオープンに失敗しました。\n") + FPath +
            QStringLiteral("\n他のプログラムが使用している可能性があります。\nOutlook "
                           "ExpressまたはDBXファイルを使用するプログラムを起動している場合は終了"
                           "してください。"));
    }
    FFile = std::move(file);
    QByteArray bytes;
    if (!ReadAt(*FFile, 0, DbxFileHeader::kSize, bytes))
        throw DbxException("Error reading object from input stream !");
    // Entries of another kind of file are no mails: reading them would give rows of empty cells.
    if (!bytes.startsWith(DbxFileHeader::kMailStoreKind)) {
        throw DbxException(QStringLiteral("メールフォルダのDBXファイルではありません。\n") + FPath +
                           QStringLiteral("\nフォルダ一覧のFolders.dbxなど、メールを保存していないファイルは"
                                          "変換できません。"));
    }
    auto header = std::make_unique<DbxFileHeader>();
    header->MessageCount = Le32(bytes.constData() + DbxFileHeader::kCountOffset);
    header->RootOffset = Le32(bytes.constData() + DbxFileHeader::kRootOffset);
    FHeader = std::move(header);
    // An empty folder is no error: FTree stays null, the count stays 0, and ReadMessage refuses
    // every index.
    if (FHeader->RootOffset == 0 || FHeader->MessageCount == 0)
        return;
    // GetCount returns an int, so a larger count could not be reported.
    if (FHeader->MessageCount > std::uint32_t(INT_MAX))
        throw DbxException("To many values to read !");
    FTree = std::make_unique<DbxTree>(*FFile, FHeader->RootOffset, FHeader->MessageCount);
    FCount = int(FHeader->MessageCount);
}

int TDBXParser::GetCount() {
    if (!FHeader) {
        try {
            Open();
        } catch (...) {
            // The count stays 0 and the file is not read again.
            FTree.reset();
            FCount = 0;
            // A failure before the header was made leaves an empty one in its place, which marks
            // the attempt as done. The first caller gets the exception, later callers get 0.
            if (!FHeader)
                FHeader = std::make_unique<DbxFileHeader>();
            throw;
        }
    }
    return FCount;
}

std::unique_ptr<TBasicMail> TDBXParser::CreateMail(int index, const QString& attachmentFolder) {
    TExtraFields fields;
    const QList<QByteArray> lines = ReadMessage(index, fields);
    return std::make_unique<TDBXMail>(lines, fields, FParseOption, kDefaultCodePage, attachmentFolder);
}

// All file access happens here. The returned builder owns its lines and fields and holds no
// pointer to the parser, so it can run on another thread while the next message is read.
TBasicMailParser::TMailBuilder TDBXParser::ReadMail(int index) {
    TExtraFields fields;
    QList<QByteArray> lines = ReadMessage(index, fields);
    return [lines = std::move(lines), fields = std::move(fields),
            option = FParseOption]() -> std::unique_ptr<TBasicMail> {
        return std::make_unique<TDBXMail>(lines, fields, option, kDefaultCodePage, QString());
    };
}

QString TDBXParser::GetSourcePath() const {
    return FPath;
}

QList<QByteArray> TDBXParser::GetMail(int index) {
    TExtraFields fields;
    return ReadMessage(index, fields);
}

QList<QByteArray> TDBXParser::ReadMessage(int index, TExtraFields& fields) {
    if (!FHeader)
        GetCount();
    // Without the sign check, -1 would become 4294967295 in the cast below. Indexes that are too
    // high are left to FTree->GetValue.
    if (!FTree || index < 0)
        throw DbxException("Wrong index !");
    const DbxMessageInfo info(*FFile, FTree->GetValue(std::uint32_t(index)));
    // A message without a text field gives no lines and leaves the map as it was. A field that is
    // present with address 0 is an error instead, thrown by DbxMessage.
    if (info.GetValuePointer(DbxMessageInfo::kFieldTextOffset).isNull())
        return {};
    const DbxMessage message(*FFile, info.GetValue(DbxMessageInfo::kFieldTextOffset));
    const std::pair<int, QByteArray> times[] = {{DbxMessageInfo::kFieldSendTime, kSendKey},
                                                {DbxMessageInfo::kFieldReceiveTime, kReceivedKey}};
    for (const auto& [field, key] : times) {
        const QByteArrayView value = info.GetValuePointer(field);
        // A message without that time, or with too few bytes for one, has no such header.
        if (value.size() < 8 || fields.count(key))
            continue;
        // GetValue stops at four bytes, so the 8-byte time is put together here, lowest byte
        // first.
        std::uint64_t fileTime = 0;
        for (int i = 0; i < 8; ++i)
            fileTime |= std::uint64_t(static_cast<unsigned char>(value[i])) << (8 * i);
        fields[key] = FileTimeToText(fileTime).toLatin1();
    }
    return TUtility::SplitLine(message.GetText());
}

// ---- helpers

QString FileTimeToText(std::uint64_t fileTime) {
    // 100-nanosecond steps since 1601-01-01 UTC; the platform refuses values with the top bit set.
    if (fileTime >= (std::uint64_t(1) << 63))
        throw DbxException("Error converting to local time !");
    // The milliseconds from 1601-01-01 to 1970-01-01, where Qt starts counting. A fileTime of
    // 116444736000000000 divided by 10000 is exactly this, giving 0 and so 1970-01-01 00:00:00
    // UTC.
    constexpr qint64 kEpochDifferenceMs = 11644473600000LL;
    const qint64 ms = qint64(fileTime / 10000) - kEpochDifferenceMs;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toLocalTime();
    if (!local.isValid())
        throw DbxException("Error converting to local time !");
    // These are the years a Windows SYSTEMTIME can hold. The test is on local time, so a fileTime
    // of 0 is refused in a zone west of UTC, where it still falls in 1600.
    if (local.date().year() < 1601 || local.date().year() > 30827)
        throw DbxException("Error converting to system time !");
    return local.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString GetStoreRoot() {
    return QString();
}

} // namespace TOeDbx
