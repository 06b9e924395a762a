#pragma once
// An Outlook Express 5/6 folder file (".dbx") as a mail source. The file is binary outside input:
// every offset, length and count read from it is checked against the file before it is used, and a
// damaged file ends in a DbxException, never in a read outside the file or an endless walk.
#include "Exceptions.h"
#include "Tbasicmailparser.h"
#include "Tparseoption.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace TOeDbx {

class DbxException : public Exception {
public:
    explicit DbxException(const QString& text) : Exception(text) {}
    // The bytes taken one to a character.
    explicit DbxException(const char* text) : Exception(QString::fromLatin1(text)) {}
};

struct DbxFileHeader {
    static constexpr qint64 kSize = 9404;
    // The first bytes of a mail folder's file; the folder tree (Folders.dbx) and the other files of
    // the store share the format but not these bytes.
    static constexpr char kMailStoreKind[] = "\xCF\xAD\x12\xFE\xC5\xFD\x74\x6F";
    static constexpr qint64 kCountOffset = 0xC4;
    static constexpr qint64 kRootOffset = 0xE4;
    std::uint32_t MessageCount = 0;
    std::uint32_t RootOffset = 0;
};

// The message tree flattened: the message-info offsets in message order.
class DbxTree {
public:
    static constexpr qint64 kNodeSize = 636;
    static constexpr int kMaxEntries = 51;
    // Far deeper than any real folder's tree; a deeper one is damaged.
    static constexpr int kMaxDepth = 64;

    DbxTree(QFile& file, std::uint32_t root, std::uint32_t count);
    // "Wrong index !" for an index of the count or more.
    std::uint32_t GetValue(std::uint32_t index) const;
    std::uint32_t GetCount() const { return FCount; }

private:
    std::uint32_t ReadNode(QFile& file, std::uint32_t offset, std::uint32_t parent, std::uint64_t position,
                           std::uint64_t count, int depth);

    std::uint32_t FCount;
    std::vector<std::uint32_t> FValues;
    std::unordered_set<std::uint32_t> FVisited;
};

// One indexed-info object: up to 32 fields, each a value of some bytes.
class DbxIndexedInfo {
public:
    static constexpr int kFieldCount = 32;

    DbxIndexedInfo(QFile& file, std::uint32_t offset);
    virtual ~DbxIndexedInfo();

    virtual QString GetIndexText(int index) const;
    virtual int GetIndexDataType(int index) const;

    // The field's bytes; a null view when the field is absent. "Index to big !" above 31.
    QByteArrayView GetValuePointer(int index) const;
    // The field as a number: 0 when absent, else its first 4 bytes (fewer when it is shorter).
    std::uint32_t GetValue(int index) const;

    std::uint32_t GetOffset() const { return FOffset; }
    std::uint32_t GetBodyLength() const { return FBodyLength; }
    int GetEntries() const { return FEntries; }
    std::uint32_t GetMask() const { return FMask; }

private:
    std::uint32_t FOffset;
    std::uint32_t FBodyLength = 0;
    int FEntries = 0;
    QByteArray FBody;
    std::uint32_t FMask = 0;
    std::array<qsizetype, kFieldCount> FStart{};
    std::array<qsizetype, kFieldCount> FLength{};
};

// The message info: names and data types of its fields.
class DbxMessageInfo : public DbxIndexedInfo {
public:
    using DbxIndexedInfo::DbxIndexedInfo;
    QString GetIndexText(int index) const override;
    int GetIndexDataType(int index) const override;

    static constexpr int kFieldSendTime = 2;
    static constexpr int kFieldTextOffset = 4;
    static constexpr int kFieldReceiveTime = 18;
};

// A message's text, joined from its chain of text blocks.
class DbxMessage {
public:
    static constexpr qint64 kBlockHeaderSize = 16;
    // A larger text is refused rather than read into memory.
    static constexpr qint64 kMaxTextBytes = qint64(256) << 20;

    DbxMessage(QFile& file, std::uint32_t firstBlock);
    const QByteArray& GetText() const { return FText; }
    std::uint32_t GetOffset() const { return FOffset; }
    qint64 GetLength() const { return FLength; }

private:
    std::uint32_t FOffset;
    qint64 FLength = 0;
    QByteArray FText;
};

// Raw header name ("X-OE-SEND:") to raw value.
using TExtraFields = std::map<QByteArray, QByteArray>;

class TDBXParser : public TBasicMailParser {
public:
    // Nothing is read until the first GetCount.
    TDBXParser(const QString& path, TParseOption option);
    ~TDBXParser() override;

    int GetCount() override;
    // A TDBXMail with the store's send and receive times as "X-OE-SEND:" and "X-OE-RECEIVED:".
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override;
    QString GetSourcePath() const override;
    QList<QByteArray> GetMail(int index) override;
    bool CanBuildInParallel() const override { return true; }
    TMailBuilder ReadMail(int index) override;

    // The message's raw lines; the store's times go into the map (entries already there stay).
    QList<QByteArray> ReadMessage(int index, TExtraFields& fields);

private:
    void Open();

    QString FPath;
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<DbxFileHeader> FHeader;
    std::unique_ptr<DbxTree> FTree;
    int FCount = 0;
    TParseOption FParseOption;
};

// "YYYY/MM/DD hh:mm:ss" in local time.
QString FileTimeToText(std::uint64_t fileTime);
// Linux has no Outlook Express store: always empty.
QString GetStoreRoot();

} // namespace TOeDbx
