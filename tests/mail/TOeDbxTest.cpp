/*
 * Builds .dbx files byte by byte in memory, saves them to a temporary folder and checks what
 * TDBXParser makes of them. DbxWriter hands out file offsets as it allocates nodes, infos and text
 * blocks, and those offsets are then stored in other objects as links, so a target needs an offset
 * before anything can point to it. The header's count and root come last in each test and tie the
 * tree together. Sound files check order, header values and store times; damaged ones check that
 * each fault ends in a DbxException with its exact message. The corpus tests at the end read real
 * store files instead.
 */
#include "TOeDbx.h"
#include "../platform/TzGuard.h"
#include "StringUtility.h"
#include "TDBXMail.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <vector>

using namespace TOeDbx;

namespace {

// Writes .dbx files laid out as the reader expects them.
class DbxWriter {
public:
    // One 12-byte slot of a node: the offset of a message info, then an optional subtree whose
    // mails follow this one, with the number of mails that subtree holds. Zero in Child means no
    // subtree.
    struct Entry {
        std::uint32_t Value = 0;
        std::uint32_t Child = 0;
        std::uint32_t ChildCount = 0;
    };
    // One field of a message info. A direct value sits in the three bytes where the index entry
    // would otherwise hold an offset, so it is cut or zero-padded to three bytes.
    struct Field {
        int Index;
        QByteArray Value;
        bool Direct = false; // held in the index entry itself (3 bytes)
    };

    // The header starts as zeros with only the kind bytes filled in, so count and root are 0 until
    // SetHeader runs. Without the kind bytes the reader refuses the file before it looks at any
    // tree.
    DbxWriter() : FData(int(DbxFileHeader::kSize), '\0') {
        FData.replace(0, qsizetype(sizeof DbxFileHeader::kMailStoreKind) - 1, DbxFileHeader::kMailStoreKind);
    }

    void SetHeader(std::uint32_t count, std::uint32_t root) {
        Put(DbxFileHeader::kCountOffset, count);
        Put(DbxFileHeader::kRootOffset, root);
    }
    // The node comes back zeroed and without its own marker; SetNode has to fill it before the
    // file is read. Splitting the two steps lets parent and child nodes name each other.
    std::uint32_t AllocNode() { return Alloc(DbxTree::kNodeSize); }
    // Node layout: own offset at 0, first child at 8, parent at 12, entry count in the byte at 17,
    // number of mails under the first child at 20, then entries from 24. A negative entryCount
    // means the size of the vector.
    void SetNode(std::uint32_t node, std::uint32_t parent, std::uint32_t child, std::uint32_t childCount,
                 const std::vector<Entry>& entries, int entryCount = -1) {
        // Each object stores its own offset as a marker, which the reader compares with the place
        // it was sent to.
        Put(node, node);
        Put(node + 8, child);
        Put(node + 12, parent);
        FData[node + 17] = char(entryCount < 0 ? int(entries.size()) : entryCount);
        Put(node + 20, childCount);
        // A node has room for 51 entries: 24 + 51 * 12 = 636 bytes. Further ones are not written,
        // as they would run into whatever follows the node.
        for (size_t i = 0; i < entries.size() && i < 51; ++i) {
            Put(node + 24 + 12 * std::uint32_t(i), entries[i].Value);
            Put(node + 28 + 12 * std::uint32_t(i), entries[i].Child);
            Put(node + 32 + 12 * std::uint32_t(i), entries[i].ChildCount);
        }
    }
    // Info layout: own offset at 0, body length at 4, number of fields in the byte at 10, body
    // from 12. The body is the index, four bytes per field, followed by the values. Value offsets
    // count from the end of the index, and no lengths are stored.
    std::uint32_t AddInfo(const std::vector<Field>& fields) {
        QByteArray index;
        QByteArray data;
        for (const Field& f : fields) {
            if (f.Direct) {
                // The high bit marks a direct value, leaving seven bits for the field index; field
                // 1 becomes 0x81.
                index.append(char(0x80 | f.Index));
                index.append(f.Value.left(3).leftJustified(3, '\0'));
            } else {
                // The offset is taken before the value is appended, so it points to the value's
                // first byte. With "abc" stored first, the next value gets offset 3.
                const std::uint32_t at = std::uint32_t(data.size());
                index.append(char(f.Index));
                index.append(char(at & 0xFF)).append(char((at >> 8) & 0xFF)).append(char((at >> 16) & 0xFF));
                data += f.Value;
            }
        }
        // Index and data can be joined only after the loop, since the data starts where the
        // complete index ends.
        const QByteArray body = index + data;
        const std::uint32_t at = Alloc(12 + body.size());
        Put(at, at);
        Put(at + 4, std::uint32_t(body.size()));
        FData[at + 10] = char(fields.size());
        FData.replace(at + 12, body.size(), body);
        return at;
    }
    // The text in blocks of at most blockSize bytes; the chain's first offset.
    std::uint32_t AddText(const QByteArray& text, int blockSize = 512) {
        // Empty text allocates no block and returns 0, the same value an info uses for having no
        // text.
        std::uint32_t first = 0;
        std::uint32_t previous = 0;
        for (qsizetype i = 0; i < text.size(); i += blockSize) {
            const QByteArray part = text.mid(i, blockSize);
            // Block layout: own offset at 0, text length at 8, next block at 12, text from 16.
            const std::uint32_t at = Alloc(16 + part.size());
            Put(at, at);
            Put(at + 8, std::uint32_t(part.size()));
            FData.replace(at + 16, part.size(), part);
            // A block's successor has no offset until it is allocated, so the link is written one
            // pass later. The last block keeps the zero from Alloc, which ends the chain.
            if (previous)
                Put(previous + 12, at);
            else
                first = at;
            previous = at;
        }
        return first;
    }
    // A message info with its text and both store times.
    std::uint32_t AddMessage(const QByteArray& text, std::uint64_t sent, std::uint64_t received,
                             int blockSize = 512) {
        // The call to AddText finishes before AddInfo allocates, so the text blocks lie in front
        // of the info. Field 2 is the sent time, 4 the offset of the first text block and 18 the
        // received time.
        return AddInfo({{0, Le(1), true},
                        {2, Le64(sent)},
                        {4, Le(AddText(text, blockSize))},
                        {8, "subject\0"},
                        {18, Le64(received)}});
    }
    // Overwrites four bytes in place, so nothing behind them shifts. The damage cases use it to
    // alter single links and counts.
    void Put(std::uint32_t at, std::uint32_t v) { FData.replace(at, 4, Le(v)); }
    // Truncating lets a test save to the same name again and again. The file is closed when the
    // function returns, so the caller can hand the path straight to a parser.
    QString Save(const QString& path) const {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(FData);
        return path;
    }
    QByteArray& Data() { return FData; }

    // Least significant byte first: 0x030201 becomes 01 02 03 00.
    static QByteArray Le(std::uint32_t v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    }
    static QByteArray Le64(std::uint64_t v) { return Le(std::uint32_t(v)) + Le(std::uint32_t(v >> 32)); }

private:
    // Space is only ever added at the end, so offsets given out earlier stay valid. The zero fill
    // makes every unset link read as none.
    std::uint32_t Alloc(qsizetype size) {
        const auto at = std::uint32_t(FData.size());
        FData.append(QByteArray(size, '\0'));
        return at;
    }
    QByteArray FData;
};

// A file time counts steps of 100 ns from 1601-01-01 UTC. The 11644473600000 ms are the span from
// there to 1970, and each millisecond is 10000 steps. The input is local time and the reader
// converts back to local time, so the expected texts do not depend on the machine's time zone.
std::uint64_t FileTime(const QDateTime& local) {
    return std::uint64_t(local.toMSecsSinceEpoch() + 11644473600000LL) * 10000;
}

// Mails differ only in their number, so a mail returned from the wrong position shows up in any
// comparison.
QByteArray Mail(int n) {
    return "Subject: mail " + QByteArray::number(n) + "\r\nFrom: a@example.jp\r\n\r\nbody " +
           QByteArray::number(n) + "\r\n";
}

class DbxTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // The message at that offset failing or succeeding to read.
    static QString FirstError(const QString& file) {
        // Constructing the parser does not open the file. Failures come out of GetCount or
        // GetMail, so both stand inside the try. A file that reads without failure gives an empty
        // string.
        TDBXParser source(file, TParseOption{});
        try {
            for (int i = 0; i < source.GetCount(); ++i)
                source.GetMail(i);
        } catch (const DbxException& e) {
            return e.Message();
        }
        return QString();
    }
    // A new fixture is made for each test, so files from one test are never seen by another.
    QTemporaryDir dir;
};

TEST_F(DbxTest, MessagesInTreeOrder) {
    // root: child A (mails 0, 1) before its entries; entry 2 with child B (mails 3, 4); entry 5.
    DbxWriter w;
    const QDateTime sent(QDate(2004, 4, 3), QTime(9, 5, 3));
    const QDateTime received(QDate(2004, 4, 3), QTime(10, 0, 0));
    std::vector<std::uint32_t> infos;
    // Mail 3 is 47 bytes long, so blocks of 7 make six full ones and a last one of 5, and its
    // lines run across block borders.
    for (int i = 0; i < 6; ++i)
        infos.push_back(w.AddMessage(Mail(i), FileTime(sent), FileTime(received), i == 3 ? 7 : 512));
    // All three offsets are needed first, because root names a and b while both name root as their
    // parent.
    const std::uint32_t root = w.AllocNode(), a = w.AllocNode(), b = w.AllocNode();
    w.SetNode(a, root, 0, 0, {{infos[0]}, {infos[1]}});
    w.SetNode(b, root, 0, 0, {{infos[3]}, {infos[4]}});
    // A node's first child comes before its own entries, and an entry's child right after that
    // entry. This gives 0, 1 from a, then 2, then 3, 4 from b, then 5. Each child count of 2 must
    // match what that child holds, and with root's two entries they add up to the header's 6.
    w.SetNode(root, 0, a, 2, {{infos[2], b, 2}, {infos[5]}});
    w.SetHeader(6, root);

    TDBXParser source(w.Save(path("inbox.dbx")), TParseOption{});
    EXPECT_EQ(source.GetSourcePath(), path("inbox.dbx"));
    ASSERT_EQ(source.GetCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Mail 3 is spread over blocks of 7 bytes.
        EXPECT_EQ(source.GetMail(i), TUtility::SplitLine(Mail(i)));
        TExtraFields fields;
        // ReadMessage hands the store times back beside the text; CreateMail below puts the same
        // values into the mail's header map.
        source.ReadMessage(i, fields);
        EXPECT_EQ(fields, (TExtraFields{{"X-OE-SEND:", "2004/04/03 09:05:03"},
                                        {"X-OE-RECEIVED:", "2004/04/03 10:00:00"}}));
        auto mail = source.CreateMail(i, QString());
        const THeaderMap headers = mail->GetHeaderMap();
        EXPECT_EQ(headers.at("SUBJECT:"), QStringList{"mail " + QString::number(i)});
        EXPECT_EQ(headers.at("X-OE-SEND:"), QStringList{"2004/04/03 09:05:03"});
        EXPECT_EQ(headers.at("X-OE-RECEIVED:"), QStringList{"2004/04/03 10:00:00"});
        EXPECT_EQ(mail->GetHeaderMapWithAttachedFileNames().count("X-OE-SEND:"), 1u);
        // Filter rules read header values: they see the store's times too.
        EXPECT_EQ(dynamic_cast<const TMail&>(*mail).GetHeaderValue("x-oe-send:"), "2004/04/03 09:05:03");
    }
    // An entry already in the map stays.
    TExtraFields fields{{"X-OE-SEND:", "mine"}};
    source.ReadMessage(0, fields);
    EXPECT_EQ(fields.at("X-OE-SEND:"), "mine");
    EXPECT_THROW(source.GetMail(6), DbxException);
    EXPECT_THROW(source.GetMail(-1), DbxException);
}

// A header in the mail's own text takes precedence over the store's time of the same name, and an
// info without a text field is an empty mail, not an error.
TEST_F(DbxTest, OwnHeaderWinsAndMessagesWithoutText) {
    DbxWriter w;
    const std::uint32_t own = w.AddMessage("X-OE-SEND: own value\r\nSubject: s\r\n\r\nb\r\n",
                                           FileTime(QDateTime::currentDateTime()), 0);
    // This info has a sent time but no field 4. Reading it must leave the extra fields empty too,
    // so the stored time does not turn up on a mail without text.
    const std::uint32_t noText = w.AddInfo({{0, DbxWriter::Le(2), true}, {2, DbxWriter::Le64(1)}});
    const std::uint32_t root = w.AllocNode();
    w.SetNode(root, 0, 0, 0, {{own}, {noText}});
    w.SetHeader(2, root);
    TDBXParser source(w.Save(path("f.dbx")), TParseOption{});
    ASSERT_EQ(source.GetCount(), 2);
    auto mail = source.CreateMail(0, QString());
    EXPECT_EQ(mail->GetHeaderMap().at("X-OE-SEND:"), QStringList{"own value"});
    // A receive time of 0 is 1601-01-01 UTC: still a time.
    EXPECT_EQ(mail->GetHeaderMap().count("X-OE-RECEIVED:"), 1u);

    TExtraFields fields;
    EXPECT_TRUE(source.ReadMessage(1, fields).isEmpty());
    EXPECT_TRUE(fields.empty());
    auto empty = source.CreateMail(1, QString());
    // No header values (the mail model always keeps an empty Content-Type entry).
    for (const auto& [name, values] : empty->GetHeaderMap())
        EXPECT_TRUE(values.isEmpty()) << name.toStdString();
    EXPECT_TRUE(empty->GetBody().isEmpty());
}

TEST_F(DbxTest, EmptyStores) {
    // A count of 0 or a root of 0 is an empty source: the tree is not read.
    for (auto [count, root] : {std::pair{0u, 12345u}, std::pair{3u, 0u}}) {
        DbxWriter w;
        // No node is ever written here, so following the root 12345 would fail; a count of 0 must
        // end the work before that.
        w.SetHeader(count, root);
        TDBXParser source(w.Save(path("empty.dbx")), TParseOption{});
        EXPECT_EQ(source.GetCount(), 0);
        EXPECT_THROW(source.GetMail(0), DbxException);
    }
}

TEST_F(DbxTest, OpenFailureNamesTheFile) {
    // A missing file is accepted here; the first GetCount reports it. After that failure the
    // source behaves as an empty one.
    TDBXParser source(path("missing.dbx"), TParseOption{});
    try {
        source.GetCount();
        FAIL();
    } catch (const DbxException& e) {
        EXPECT_EQ(e.Message(),
                  "ファイルのオープンに失敗しました。\n" + path("missing.dbx") +
                      "\n他のプログラムが使用している可能性があります。\nOutlook "
                      "ExpressまたはDBXファイルを使用するプログラムを起動している場合は終了してください。");
    }
    // Not repeated.
    EXPECT_EQ(source.GetCount(), 0);
}

// Each case damages one thing of an otherwise sound file.
TEST_F(DbxTest, DamagedFilesFailWithTheirMessage) {
    // The offsets are kept so that a damage function can reach a single field, for instance child
    // + 12 for the child's parent link.
    struct Parts {
        DbxWriter w;
        std::uint32_t root = 0, child = 0, info0 = 0, info1 = 0, text1 = 0;
    };
    // The sound file has info0 in the child and info1 in the root, so mail 0 is read through the
    // child. The child node is allocated last, so cutting the file at child + 100 harms nothing
    // else.
    auto sound = [](Parts& p) {
        p.info0 = p.w.AddMessage(Mail(0), 1, 1);
        p.text1 = p.w.AddText(Mail(1), 8);
        // With one field, the index fills info1 + 12 to 15 and its value info1 + 16 to 19. The
        // cases on index byte, value offset and text offset rely on these positions, so adding a
        // field here would break them.
        p.info1 = p.w.AddInfo({{4, DbxWriter::Le(p.text1)}});
        p.root = p.w.AllocNode();
        p.child = p.w.AllocNode();
        p.w.SetNode(p.child, p.root, 0, 0, {{p.info0}});
        p.w.SetNode(p.root, 0, p.child, 1, {{p.info1}});
        p.w.SetHeader(2, p.root);
    };
    // The label only names the case in test output. An empty message means the file must read to
    // its end, which also proves that the undamaged layout is valid.
    const struct {
        const char* label;
        std::function<void(Parts&)> damage;
        QString message;
    } cases[] = {
        {"sound", [](Parts&) {}, ""},
        {"header cut short", [](Parts& p) { p.w.Data().truncate(9000); },
         "Error reading object from input stream !"},
        {"node marker", [](Parts& p) { p.w.Put(p.child, p.child + 1); }, "Wrong object marker !"},
        {"parent", [](Parts& p) { p.w.Put(p.child + 12, p.child); }, "Wrong parent !"},
        {"52 entries", [](Parts& p) { p.w.Data()[p.root + 17] = char(52); }, "Wrong value for entries !"},
        {"root beyond the file", [](Parts& p) { p.w.SetHeader(2, 0x7FFFFF00); },
         "Error reading node from input stream !"},
        {"file cut inside a node", [](Parts& p) { p.w.Data().truncate(p.child + 100); },
         "Error reading node from input stream !"},
        {"count larger than the tree", [](Parts& p) { p.w.SetHeader(3, p.root); },
         "Wrong number of values found!"},
        {"huge count", [](Parts& p) { p.w.SetHeader(0x7FFFFFFF, p.root); }, "Wrong number of values found!"},
        {"count smaller than the tree", [](Parts& p) { p.w.SetHeader(1, p.root); }, "To many values !"},
        {"child count too small", [](Parts& p) { p.w.Put(p.root + 20, 0); }, "Wrong number of values found!"},
        {"child count beyond the count", [](Parts& p) { p.w.Put(p.root + 20, 5); },
         "To many values to read !"},
        {"child is its own parent's parent",
         [](Parts& p) {
             // Root's parent field is 0, so reaching root from the child would fail the parent
             // check as well. The expected message holds only if repeated nodes are detected
             // before parents are compared.
             p.w.Put(p.child + 8, p.root);
             p.w.Put(p.child + 20, 0);
         },
         "Node reached twice !"},
        {"same child twice",
         [](Parts& p) {
             // Root's single entry now names the child that root already has as first child. The
             // parent link is still correct.
             p.w.Put(p.root + 28, p.child);
             p.w.Put(p.root + 32, 1);
             // The count is raised to match: one mail from the child, one from root's entry, one
             // from the child again. With 2 left in the header, the surplus mail could be reported
             // instead of the repeated node.
             p.w.SetHeader(3, p.root);
         },
         "Node reached twice !"},
        {"info marker", [](Parts& p) { p.w.Put(p.info0, 0); }, "Wrong object marker !"},
        {"info beyond the file", [](Parts& p) { p.w.Put(p.child + 24, 0x7FFFFFF0); },
         "Error reading from input stream !"},
        {"info body beyond the file", [](Parts& p) { p.w.Put(p.info1 + 4, 0x7FFFFFF0); },
         "Error reading from input stream !"},
        {"more index entries than the body holds", [](Parts& p) { p.w.Data()[p.info1 + 10] = char(200); },
         "Error reading from input stream !"},
        {"field index above 31", [](Parts& p) { p.w.Data()[p.info1 + 12] = char(40); }, "Index to big !"},
        {"value offset beyond the body", [](Parts& p) { p.w.Data()[p.info1 + 13] = char(0x7F); },
         "Error reading from input stream !"},
        {"block marker", [](Parts& p) { p.w.Put(p.text1, 1); }, "Wrong object marker !"},
        {"block length beyond the file", [](Parts& p) { p.w.Put(p.text1 + 8, 0x7FFFFFFF); },
         "Error reading from input stream !"},
        {"block chain loops", [](Parts& p) { p.w.Put(p.text1 + 12, p.text1); }, "Text blocks form a loop !"},
        {"no text",
         [](Parts& p) {
             // The first block becomes an empty one that ends the chain, so the blocks are well
             // formed but yield no bytes.
             p.w.Put(p.text1 + 8, 0);
             p.w.Put(p.text1 + 12, 0);
         },
         "No text found !"},
        {"text offset 0", [](Parts& p) { p.w.Data().replace(p.info1 + 16, 4, DbxWriter::Le(0)); },
         "No text found !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case starts from its own fresh file, so damage never adds up.
        Parts p;
        sound(p);
        c.damage(p);
        EXPECT_EQ(FirstError(p.w.Save(path("damaged.dbx"))), c.message);
    }
}

TEST_F(DbxTest, DeepOrWideTreesEnd) {
    // A chain of nodes deeper than any real tree.
    DbxWriter w;
    const std::uint32_t info = w.AddMessage(Mail(0), 1, 1);
    std::vector<std::uint32_t> nodes;
    for (int i = 0; i < 100; ++i)
        nodes.push_back(w.AllocNode());
    // Each node but the last has no entries and one child holding one mail; the last has the only
    // mail. Markers, parents and counts all agree, so depth is the only thing left to refuse.
    for (int i = 0; i < 100; ++i)
        w.SetNode(nodes[i], i ? nodes[i - 1] : 0, i + 1 < 100 ? nodes[i + 1] : 0, i + 1 < 100 ? 1 : 0,
                  i + 1 < 100 ? std::vector<DbxWriter::Entry>{} : std::vector<DbxWriter::Entry>{{info}});
    w.SetHeader(1, nodes[0]);
    EXPECT_EQ(FirstError(w.Save(path("deep.dbx"))), "Message tree too deep !");

    // A full node of 51 entries is accepted.
    DbxWriter full;
    // The widest node: 51 entries and no children, one below the 52 that the damage test sees
    // refused.
    std::vector<DbxWriter::Entry> entries;
    for (int i = 0; i < 51; ++i)
        entries.push_back({full.AddMessage(Mail(i), 1, 1)});
    const std::uint32_t root = full.AllocNode();
    full.SetNode(root, 0, 0, 0, entries);
    full.SetHeader(51, root);
    TDBXParser source(full.Save(path("full.dbx")), TParseOption{});
    ASSERT_EQ(source.GetCount(), 51);
    EXPECT_EQ(source.GetMail(50), TUtility::SplitLine(Mail(50)));
}

TEST_F(DbxTest, IndexedInfoFields) {
    DbxWriter w;
    // Field 1 is direct; the others get offsets 0, 3 and 8. As the file stores no lengths, a
    // value's end follows from the next offset or the end of the body: 3 - 0 = 3 bytes for field
    // 5, 8 - 3 = 5 for field 7.
    const std::uint32_t at = w.AddInfo({{1, "\x01\x02\x03", true},
                                        {5, "abc"},
                                        {7, QByteArray("\x11\x22\x33\x44\x55", 5)},
                                        {31, QByteArray("\x7F\x01", 2)}});
    QFile f(w.Save(path("info.dbx")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const DbxMessageInfo info(f, at);
    EXPECT_EQ(info.GetEntries(), 4);
    // One bit per field present, direct or not.
    EXPECT_EQ(info.GetMask(), (1u << 1) | (1u << 5) | (1u << 7) | (1u << 31));
    EXPECT_EQ(info.GetValue(1), 0x030201u);
    EXPECT_EQ(info.GetValuePointer(5), QByteArrayView("abc"));
    // A number uses at most the first four bytes of a value, low byte first. "abc" has three,
    // giving 0x636261; field 7 has five and its 0x55 is ignored; field 31 has two, giving 0x017F.
    EXPECT_EQ(info.GetValue(5), 0x636261u);
    EXPECT_EQ(info.GetValue(7), 0x44332211u);
    EXPECT_EQ(info.GetValue(31), 0x017Fu);
    // A missing field gives a null view and the number 0, while an index above 31 throws.
    EXPECT_TRUE(info.GetValuePointer(0).isNull());
    EXPECT_EQ(info.GetValue(0), 0u);
    EXPECT_THROW(info.GetValue(32), DbxException);
    EXPECT_EQ(info.GetIndexText(4), "message address");
    EXPECT_EQ(info.GetIndexDataType(2), 2);
    // An index without a text of its own is shown as its number in hexadecimal, 31 being 1f.
    EXPECT_EQ(info.GetIndexText(31), "id 1f");
    EXPECT_EQ(info.GetIndexDataType(28), 8);
    EXPECT_THROW(info.GetIndexText(32), DbxException);
    const DbxIndexedInfo& base = info;
    // The qualified calls run the base class versions even though the object is a DbxMessageInfo.
    // These know no field names or types and give an empty text and 0.
    EXPECT_EQ(base.DbxIndexedInfo::GetIndexText(4), QString());
    EXPECT_EQ(base.DbxIndexedInfo::GetIndexDataType(4), 0);
}

TEST(DbxHelperTest, FileTimesAndStoreRoot) {
    EXPECT_EQ(FileTimeToText(FileTime(QDateTime(QDate(2004, 4, 3), QTime(9, 5, 3)))), "2004/04/03 09:05:03");
    EXPECT_EQ(FileTimeToText(FileTime(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)))),
              "1999/12/31 23:59:59");
    try {
        // The smallest value with the top bit set, which no longer fits a signed 64-bit number.
        FileTimeToText(std::uint64_t(1) << 63);
        FAIL();
    } catch (const DbxException& e) {
        EXPECT_EQ(e.Message(), "Error converting to local time !");
    }
    EXPECT_EQ(GetStoreRoot(), QString());
    // The bytes of an exception text are taken as Latin-1: 0xE9 alone is not valid UTF-8 but is
    // one character here.
    EXPECT_EQ(DbxException("abc\xE9").Message(), QString::fromLatin1("abc\xE9"));
}

} // namespace

namespace {

// Random damage to a sound file: every outcome is either the mails or a DbxException.
TEST_F(DbxTest, RandomDamageNeverCrashes) {
    DbxWriter w;
    std::vector<DbxWriter::Entry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back({w.AddMessage(Mail(i), 1, 1, 16)});
    const std::uint32_t root = w.AllocNode(), child = w.AllocNode();
    w.SetNode(child, root, 0, 0, {entries[0], entries[1]});
    w.SetNode(root, 0, child, 2, {entries[2], entries[3]});
    w.SetHeader(4, root);
    const QByteArray sound = w.Data();
    // A fixed seed makes each run damage the same bytes, so a failing round can be repeated.
    // Adding or removing a call to next changes all rounds after it.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 400; ++round) {
        // Restores the sound bytes, so a round never builds on the damage of the one before.
        w.Data() = sound;
        // Damage the part after the header, where all the structure lies.
        for (int k = 0; k < 1 + int(next() % 4); ++k) {
            const auto at = qsizetype(DbxFileHeader::kSize + next() % (sound.size() - DbxFileHeader::kSize));
            // The low bits of such a generator repeat in short cycles, so the new byte comes from
            // bits 16 to 23.
            w.Data()[at] = char(next() >> 16);
        }
        // Every tenth round also cuts the file at a random length, which can fall inside the
        // header that the byte changes leave alone.
        if (round % 10 == 0)
            w.Data().truncate(qsizetype(next() % sound.size()));
        TDBXParser source(w.Save(path("random.dbx")), TParseOption{});
        // Only DbxException is caught. Any other exception leaves the test body and fails the
        // test.
        try {
            for (int i = 0; i < source.GetCount(); ++i)
                source.CreateMail(i, QString());
        } catch (const DbxException&) {
        }
    }
}

// KELTRA_CORPUS has to be a string literal from the build, because it is joined to "/dbx/" at
// compile time.
const QString kCorpusDbx = QStringLiteral(KELTRA_CORPUS "/dbx/");

// The whole expected text, with the path exactly as it was given to the parser.
QString NotAMailStore(const QString& path) {
    return "メールフォルダのDBXファイルではありません。\n" + path +
           "\nフォルダ一覧のFolders.dbxなど、メールを保存していないファイルは変換できません。";
}

// Files written by Outlook Express 6 itself.
TEST(DbxCorpusTest, TheInboxGivesItsWelcomeMail) {
    // The store times are shown in local time, so the expected texts hold only at UTC+9: 20:45:59
    // -0800 on the 11th is 04:45:59 UTC on the 12th, or 13:45:59 in Tokyo. The guard has to be in
    // place before the mail is created.
    TzGuard tz("Asia/Tokyo");
    TDBXParser source(kCorpusDbx + "Inbox.dbx", TParseOption{});
    ASSERT_EQ(source.GetCount(), 1);
    auto mail = source.CreateMail(0, QString());
    const THeaderMap headers = mail->GetHeaderMap();
    EXPECT_EQ(headers.at("SUBJECT:"), QStringList{"Welcome to Outlook Express 6"});
    const auto from = dynamic_cast<const TMail&>(*mail).GetAddressList("From:");
    ASSERT_EQ(from->Count(), 1);
    EXPECT_EQ(from->Items(0).Name(), "Microsoft Outlook Express Team");
    EXPECT_EQ(from->Items(0).Address(), "msoe@microsoft.com");
    EXPECT_EQ(headers.at("DATE:"), QStringList{"Sat, 11 Dec 2021 20:45:59 -0800"});
    // The store's own times of the same moment, in local time.
    EXPECT_EQ(headers.at("X-OE-SEND:"), QStringList{"2021/12/12 13:45:59"});
    EXPECT_EQ(headers.at("X-OE-RECEIVED:"), QStringList{"2021/12/12 13:45:59"});
    EXPECT_EQ(mail->GetBody().value(0), "<HTML>");
}

TEST(DbxCorpusTest, TheOutboxGivesNoMail) {
    TDBXParser source(kCorpusDbx + "Outbox.dbx", TParseOption{});
    EXPECT_EQ(source.GetCount(), 0);
    EXPECT_THROW(source.GetMail(0), DbxException);
}

// The folder tree and Offline.dbx, which sit beside the mail folders, and a sound store whose kind
// bytes say otherwise: each is refused by name, whatever its entries, and gives no mail.
TEST(DbxCorpusTest, FilesOfAnotherKindAreRefusedByName) {
    QTemporaryDir dir;
    DbxWriter w;
    const std::uint32_t info = w.AddMessage(Mail(0), 1, 1);
    const std::uint32_t root = w.AllocNode();
    w.SetNode(root, 0, 0, 0, {{info}});
    w.SetHeader(1, root);
    // Shows that the store reads well before its kind bytes are touched, so the refusals below can
    // only come from those bytes.
    ASSERT_EQ(TDBXParser(w.Save(dir.filePath("store.dbx")), TParseOption{}).GetCount(), 1);
    // One changed byte among the kind bytes is enough for a refusal; count, root and tree stay
    // valid.
    w.Data()[4] = char(0xC6); // the folder tree's kind
    w.Save(dir.filePath("tree.dbx"));
    w.Data().replace(0, 8, QByteArray(8, '\0'));
    w.Save(dir.filePath("no-kind.dbx"));

    for (const QString& path : {kCorpusDbx + "Folders.dbx", kCorpusDbx + "Offline.dbx",
                                dir.filePath("tree.dbx"), dir.filePath("no-kind.dbx")}) {
        SCOPED_TRACE(path.toStdString());
        TDBXParser source(path, TParseOption{});
        try {
            source.GetCount();
            ADD_FAILURE() << "read as a mail store";
        } catch (const DbxException& e) {
            EXPECT_EQ(e.Message(), NotAMailStore(path));
        }
        // The refusal is thrown once. Afterwards the source counts as empty, and asking for a mail
        // still throws.
        EXPECT_EQ(source.GetCount(), 0);
        EXPECT_THROW(source.GetMail(0), DbxException);
    }
}

} // namespace
