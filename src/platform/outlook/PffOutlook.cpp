#include "PffOutlook.h"

#include "MemoryOutlook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <libpff.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace OutlookApi::Pff {

namespace {

// Property tags read from the data files.
constexpr uint32_t PR_SUBJECT = 0x0037;
constexpr uint32_t PR_IMPORTANCE = 0x0017;
constexpr uint32_t PR_SENSITIVITY = 0x0036;
constexpr uint32_t PR_CLIENT_SUBMIT_TIME = 0x0039;
constexpr uint32_t PR_SENT_REPRESENTING_NAME = 0x0042;
constexpr uint32_t PR_REPLY_RECIPIENT_NAMES = 0x0050;
constexpr uint32_t PR_SENDER_NAME = 0x0C1A;
constexpr uint32_t PR_SENDER_ADDRTYPE = 0x0C1E;
constexpr uint32_t PR_SENDER_EMAIL_ADDRESS = 0x0C1F;
constexpr uint32_t PR_DISPLAY_BCC = 0x0E02;
constexpr uint32_t PR_DISPLAY_CC = 0x0E03;
constexpr uint32_t PR_DISPLAY_TO = 0x0E04;
constexpr uint32_t PR_MESSAGE_DELIVERY_TIME = 0x0E06;
constexpr uint32_t PR_RECORD_KEY = 0x0FF9;
constexpr uint32_t PR_DISPLAY_NAME = 0x3001;
constexpr uint32_t PR_ADDRTYPE = 0x3002;
constexpr uint32_t PR_EMAIL_ADDRESS = 0x3003;
constexpr uint32_t PR_IPM_SUBTREE_ENTRYID = 0x35E0;
constexpr uint32_t PR_CONTAINER_CLASS = 0x3613;
constexpr uint32_t PR_ATTACH_FILENAME = 0x3704;
constexpr uint32_t PR_ATTACH_LONG_FILENAME = 0x3707;
constexpr uint32_t PR_SMTP_ADDRESS = 0x39FE;
constexpr uint32_t PR_SENDER_SMTP_ADDRESS = 0x5D01;

// Texts and bodies beyond these sizes are taken as a damaged file rather than read into memory.
constexpr size_t MaxTextUnits = 64u * 1024 * 1024;
constexpr size_t MaxBodyBytes = 256u * 1024 * 1024;

QString TakeError(libpff_error_t*& error) {
    QString text;
    if (error) {
        char buffer[512] = {};
        if (libpff_error_sprint(error, buffer, sizeof buffer) > 0)
            text = QString::fromUtf8(buffer).trimmed();
        libpff_error_free(&error);
    }
    return text;
}

[[noreturn]] void Fail(const QString& what, libpff_error_t*& error) {
    QString detail = TakeError(error);
    throw EOleException(detail.isEmpty() ? what : what + QStringLiteral("\n") + detail);
}

struct Profile {
    bool quit = false;
};

// One opened data file. It is freed only when the last object read from it is gone, so that no
// object ever touches a freed handle; after Quit every object refuses to work.
struct DataFile {
    libpff_file_t* file = nullptr;
    std::shared_ptr<Profile> profile;
    QString path;
    QByteArray recordKey;

    ~DataFile() {
        if (file) {
            libpff_file_close(file, nullptr);
            libpff_file_free(&file, nullptr);
        }
    }
    void CheckOpen() const {
        if (profile->quit)
            throw EOleSysError(QStringLiteral("Outlookは終了しています。"));
    }
};

struct ItemHandle {
    ItemHandle(std::shared_ptr<DataFile> file, libpff_item_t* item) : file(std::move(file)), item(item) {}
    ~ItemHandle() {
        if (item)
            libpff_item_free(&item, nullptr);
    }
    ItemHandle(const ItemHandle&) = delete;
    ItemHandle& operator=(const ItemHandle&) = delete;

    std::shared_ptr<DataFile> file;
    libpff_item_t* item;
};
using Handle = std::shared_ptr<ItemHandle>;

// One property of one record set, freed on every path.
class Entry {
public:
    Entry() = default;
    ~Entry() {
        if (entry)
            libpff_record_entry_free(&entry, nullptr);
        if (set)
            libpff_record_set_free(&set, nullptr);
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    libpff_record_set_t* set = nullptr;
    libpff_record_entry_t* entry = nullptr;
};

QString TagText(uint32_t tag) {
    return QStringLiteral("%1").arg(tag, 4, 16, QLatin1Char('0')).toUpper();
}

// Finds the property `tag` of the given value type (0: any); false when the item has none of that type.
bool FindEntry(const Handle& h, int recordSet, uint32_t tag, std::initializer_list<uint32_t> valueTypes,
               Entry& out) {
    h->file->CheckOpen();
    libpff_error_t* error = nullptr;
    if (libpff_item_get_record_set_by_index(h->item, recordSet, &out.set, &error) != 1)
        Fail(QStringLiteral("プロパティ %1 を読めません。").arg(TagText(tag)), error);
    int r = libpff_record_set_get_entry_by_type(out.set, tag, 0, &out.entry,
                                                LIBPFF_ENTRY_VALUE_FLAG_MATCH_ANY_VALUE_TYPE, &error);
    if (r == -1)
        Fail(QStringLiteral("プロパティ %1 を読めません。").arg(TagText(tag)), error);
    if (r != 1)
        return false;
    uint32_t valueType = 0;
    if (libpff_record_entry_get_value_type(out.entry, &valueType, &error) != 1) {
        TakeError(error);
        return false;
    }
    for (uint32_t wanted : valueTypes)
        if (valueType == wanted)
            return true;
    return false;
}

QString ReadText(const Handle& h, uint32_t tag, int recordSet = 0, bool* found = nullptr) {
    if (found)
        *found = false;
    Entry e;
    if (!FindEntry(h, recordSet, tag, {0x001F, 0x001E}, e))
        return QString();
    libpff_error_t* error = nullptr;
    size_t size = 0;
    if (libpff_record_entry_get_data_as_utf16_string_size(e.entry, &size, &error) != 1)
        Fail(QStringLiteral("プロパティ %1 を読めません。").arg(TagText(tag)), error);
    if (found)
        *found = true;
    if (size == 0)
        return QString();
    if (size > MaxTextUnits)
        throw EOleException(QStringLiteral("プロパティ %1 が大きすぎます。").arg(TagText(tag)));
    std::vector<uint16_t> buffer(size);
    if (libpff_record_entry_get_data_as_utf16_string(e.entry, buffer.data(), size, &error) != 1)
        Fail(QStringLiteral("プロパティ %1 を読めません。").arg(TagText(tag)), error);
    size_t length = 0;
    while (length < size && buffer[length] != 0)
        ++length;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), qsizetype(length));
}

int ReadInt(const Handle& h, uint32_t tag, int missing) {
    Entry e;
    if (!FindEntry(h, 0, tag, {0x0003}, e))
        return missing;
    libpff_error_t* error = nullptr;
    uint32_t value = 0;
    if (libpff_record_entry_get_data_as_32bit_integer(e.entry, &value, &error) != 1)
        Fail(QStringLiteral("プロパティ %1 を読めません。").arg(TagText(tag)), error);
    return int(value);
}

TDateTime ReadTime(const Handle& h, uint32_t tag) {
    Entry e;
    if (!FindEntry(h, 0, tag, {0x0040}, e))
        return TDateTime(NoDate);
    libpff_error_t* error = nullptr;
    uint64_t filetime = 0;
    if (libpff_record_entry_get_data_as_filetime(e.entry, &filetime, &error) != 1)
        Fail(QStringLiteral("プロパティ %1 を読めません。").arg(TagText(tag)), error);
    if (filetime == 0)
        return TDateTime(NoDate);
    // 100-nanosecond steps since 1601-01-01 UTC.
    qint64 seconds = qint64(filetime / 10000000u) - 11644473600LL;
    return TDateTime::FromUnixTime(seconds);
}

QByteArray ReadBinary(const Handle& h, uint32_t tag) {
    Entry e;
    if (!FindEntry(h, 0, tag, {0x0102}, e))
        return QByteArray();
    libpff_error_t* error = nullptr;
    size_t size = 0;
    if (libpff_record_entry_get_data_size(e.entry, &size, &error) != 1 || size == 0 || size > 4096) {
        TakeError(error);
        return QByteArray();
    }
    QByteArray data(qsizetype(size), '\0');
    if (libpff_record_entry_get_data(e.entry, reinterpret_cast<uint8_t*>(data.data()), size, &error) != 1) {
        TakeError(error);
        return QByteArray();
    }
    return data;
}

void CheckIndex(int index, int count) {
    if (index < 1 || index > count)
        throw EOleException(QStringLiteral("配列の範囲外です: %1").arg(index));
}

class TPffRecipient : public Recipient {
public:
    TPffRecipient(Handle recipients, int index) : recipients_(std::move(recipients)), index_(index) {}
    QString Name() override { return ReadText(recipients_, PR_DISPLAY_NAME, index_); }
    QString Address() override {
        // Exchange addresses are X.500 paths; the SMTP form is what a mail user means by the address.
        if (ReadText(recipients_, PR_ADDRTYPE, index_).compare(QStringLiteral("EX"), Qt::CaseInsensitive) ==
            0) {
            bool found = false;
            QString smtp = ReadText(recipients_, PR_SMTP_ADDRESS, index_, &found);
            if (found && !smtp.isEmpty())
                return smtp;
        }
        return ReadText(recipients_, PR_EMAIL_ADDRESS, index_);
    }

private:
    Handle recipients_;
    int index_;
};

class TPffRecipients : public Recipients {
public:
    explicit TPffRecipients(Handle recipients) : recipients_(std::move(recipients)) {}
    int Count() override {
        if (!recipients_)
            return 0;
        recipients_->file->CheckOpen();
        libpff_error_t* error = nullptr;
        int count = 0;
        if (libpff_item_get_number_of_record_sets(recipients_->item, &count, &error) != 1)
            Fail(QStringLiteral("宛先を読めません。"), error);
        return count;
    }
    std::shared_ptr<Recipient> Item(int index) override {
        CheckIndex(index, Count());
        return std::make_shared<TPffRecipient>(recipients_, index - 1);
    }

private:
    Handle recipients_;
};

class TPffAttachment : public Attachment {
public:
    explicit TPffAttachment(Handle attachment) : attachment_(std::move(attachment)) {}

    QString FileName() override {
        bool found = false;
        QString name = ReadText(attachment_, PR_ATTACH_LONG_FILENAME, 0, &found);
        if (!found || name.isEmpty())
            name = ReadText(attachment_, PR_ATTACH_FILENAME, 0, &found);
        if (!found || name.isEmpty())
            name = ReadText(attachment_, PR_DISPLAY_NAME);
        return name;
    }

    void SaveAsFile(const QString& path) override {
        attachment_->file->CheckOpen();
        libpff_error_t* error = nullptr;
        int type = 0;
        if (libpff_attachment_get_type(attachment_->item, &type, &error) != 1)
            Fail(QStringLiteral("添付ファイルを読めません。"), error);
        if (type != LIBPFF_ATTACHMENT_TYPE_DATA)
            throw EOleException(
                QStringLiteral("この種類の添付ファイル(埋め込みアイテムまたは参照)は保存できません。"));
        size64_t size = 0;
        if (libpff_attachment_get_data_size(attachment_->item, &size, &error) == -1)
            Fail(QStringLiteral("添付ファイルを読めません。"), error);
        if (libpff_attachment_data_seek_offset(attachment_->item, 0, SEEK_SET, &error) == -1)
            Fail(QStringLiteral("添付ファイルを読めません。"), error);

        // Never follows a link planted at the target.
        QByteArray native = QFile::encodeName(path);
        int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            throw EOleException(QStringLiteral("ファイルを作成できません: %1").arg(path));
        std::vector<uint8_t> buffer(64 * 1024);
        size64_t done = 0;
        QString failure;
        while (done < size) {
            size_t want = size_t(std::min<size64_t>(buffer.size(), size - done));
            ssize_t got = libpff_attachment_data_read_buffer(attachment_->item, buffer.data(), want, &error);
            if (got <= 0) {
                failure = QStringLiteral("添付ファイルを読めません。");
                TakeError(error);
                break;
            }
            ssize_t offset = 0;
            while (offset < got) {
                ssize_t written = ::write(fd, buffer.data() + offset, size_t(got - offset));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0) {
                    failure = QStringLiteral("ファイルに書き込めません: %1").arg(path);
                    break;
                }
                offset += written;
            }
            if (!failure.isEmpty())
                break;
            done += size64_t(got);
        }
        if (::close(fd) != 0 && failure.isEmpty())
            failure = QStringLiteral("ファイルに書き込めません: %1").arg(path);
        if (!failure.isEmpty()) {
            ::unlink(native.constData());
            throw EOleException(failure);
        }
    }

private:
    Handle attachment_;
};

class TPffAttachments : public Attachments {
public:
    explicit TPffAttachments(Handle message) : message_(std::move(message)) {}
    int Count() override {
        message_->file->CheckOpen();
        libpff_error_t* error = nullptr;
        int count = 0;
        int r = libpff_message_get_number_of_attachments(message_->item, &count, &error);
        if (r == -1)
            Fail(QStringLiteral("添付ファイルを読めません。"), error);
        return r == 1 ? count : 0;
    }
    std::shared_ptr<Attachment> Item(int index) override {
        CheckIndex(index, Count());
        libpff_error_t* error = nullptr;
        libpff_item_t* item = nullptr;
        if (libpff_message_get_attachment(message_->item, index - 1, &item, &error) != 1)
            Fail(QStringLiteral("添付ファイルを読めません。"), error);
        return std::make_shared<TPffAttachment>(std::make_shared<ItemHandle>(message_->file, item));
    }

private:
    Handle message_;
};

class TPffMailItem : public MailItem {
public:
    explicit TPffMailItem(Handle message) : message_(std::move(message)) {}

    QString EntryID() override {
        message_->file->CheckOpen();
        libpff_error_t* error = nullptr;
        uint32_t identifier = 0;
        if (libpff_item_get_identifier(message_->item, &identifier, &error) != 1)
            Fail(QStringLiteral("EntryIDを読めません。"), error);
        QByteArray id(4, '\0');
        id += message_->file->recordKey;
        for (int i = 0; i < 4; ++i)
            id += char((identifier >> (8 * i)) & 0xFF);
        return QString::fromLatin1(id.toHex().toUpper());
    }
    QString Subject() override {
        QString subject = ReadText(message_, PR_SUBJECT);
        // A stored subject may start with a marker and the length of its prefix ("RE: ").
        if (subject.startsWith(QChar(0x01)))
            subject.remove(0, 2);
        return subject;
    }
    QString Body() override {
        message_->file->CheckOpen();
        libpff_error_t* error = nullptr;
        size_t size = 0;
        int r = libpff_message_get_plain_text_body_size(message_->item, &size, &error);
        if (r == -1)
            Fail(QStringLiteral("本文を読めません。"), error);
        if (r == 0 || size == 0)
            return QString();
        if (size > MaxBodyBytes)
            throw EOleException(QStringLiteral("本文が大きすぎます。"));
        QByteArray body(qsizetype(size), '\0');
        if (libpff_message_get_plain_text_body(message_->item, reinterpret_cast<uint8_t*>(body.data()), size,
                                               &error) != 1)
            Fail(QStringLiteral("本文を読めません。"), error);
        qsizetype end = body.indexOf('\0');
        if (end >= 0)
            body.truncate(end);
        return QString::fromUtf8(body);
    }
    std::shared_ptr<MailItem> Reply() override {
        auto reply = std::make_shared<Memory::TMemMailItem>();
        reply->AddRecipient(SenderName(), SenderEmailAddress());
        return reply;
    }
    QString SenderName() override {
        bool found = false;
        QString name = ReadText(message_, PR_SENDER_NAME, 0, &found);
        return found ? name : ReadText(message_, PR_SENT_REPRESENTING_NAME);
    }
    QString SenderEmailAddress() override {
        if (ReadText(message_, PR_SENDER_ADDRTYPE).compare(QStringLiteral("EX"), Qt::CaseInsensitive) == 0) {
            bool found = false;
            QString smtp = ReadText(message_, PR_SENDER_SMTP_ADDRESS, 0, &found);
            if (found && !smtp.isEmpty())
                return smtp;
        }
        return ReadText(message_, PR_SENDER_EMAIL_ADDRESS);
    }
    TDateTime SentOn() override { return ReadTime(message_, PR_CLIENT_SUBMIT_TIME); }
    TDateTime ReceivedTime() override { return ReadTime(message_, PR_MESSAGE_DELIVERY_TIME); }
    QString ReplyRecipientNames() override { return ReadText(message_, PR_REPLY_RECIPIENT_NAMES); }
    std::shared_ptr<Recipients> GetRecipients() override {
        message_->file->CheckOpen();
        libpff_error_t* error = nullptr;
        libpff_item_t* recipients = nullptr;
        int r = libpff_message_get_recipients(message_->item, &recipients, &error);
        if (r == -1)
            Fail(QStringLiteral("宛先を読めません。"), error);
        return std::make_shared<TPffRecipients>(
            r == 1 ? std::make_shared<ItemHandle>(message_->file, recipients) : Handle());
    }
    QString To() override { return ReadText(message_, PR_DISPLAY_TO); }
    QString CC() override { return ReadText(message_, PR_DISPLAY_CC); }
    QString BCC() override { return ReadText(message_, PR_DISPLAY_BCC); }
    int Importance() override { return ReadInt(message_, PR_IMPORTANCE, 1); }
    int Sensitivity() override { return ReadInt(message_, PR_SENSITIVITY, 0); }
    std::shared_ptr<Attachments> GetAttachments() override {
        return std::make_shared<TPffAttachments>(message_);
    }

private:
    Handle message_;
};

class TPffItems : public Items {
public:
    explicit TPffItems(Handle folder) : folder_(std::move(folder)) {}
    int Count() override {
        folder_->file->CheckOpen();
        libpff_error_t* error = nullptr;
        int count = 0;
        if (libpff_folder_get_number_of_sub_messages(folder_->item, &count, &error) != 1)
            Fail(QStringLiteral("フォルダのアイテムを読めません。"), error);
        return count;
    }
    std::shared_ptr<MailItem> Item(int index) override {
        CheckIndex(index, Count());
        libpff_error_t* error = nullptr;
        libpff_item_t* item = nullptr;
        if (libpff_folder_get_sub_message(folder_->item, index - 1, &item, &error) != 1)
            Fail(QStringLiteral("フォルダのアイテムを読めません。"), error);
        return std::make_shared<TPffMailItem>(std::make_shared<ItemHandle>(folder_->file, item));
    }

private:
    Handle folder_;
};

int ItemTypeOfClass(const QString& containerClass) {
    static const struct {
        const char* prefix;
        int type;
    } classes[] = {{"IPF.Appointment", olAppointmentItem},
                   {"IPF.Contact", olContactItem},
                   {"IPF.Task", olTaskItem},
                   {"IPF.Journal", olJournalItem},
                   {"IPF.StickyNote", olNoteItem}};
    for (const auto& c : classes) {
        QString prefix = QString::fromLatin1(c.prefix);
        if (containerClass.compare(prefix, Qt::CaseInsensitive) == 0 ||
            containerClass.startsWith(prefix + QLatin1Char('.'), Qt::CaseInsensitive))
            return c.type;
    }
    // No class, or "IPF.Note" and its kin: a mail folder.
    return olMailItem;
}

class TPffFolder : public Folder {
public:
    // A store's top folder shows the store's display name and holds mail.
    TPffFolder(Handle folder, QString storeName = QString())
        : folder_(std::move(folder)), storeName_(std::move(storeName)) {}

    QString Name() override {
        if (!storeName_.isEmpty()) {
            folder_->file->CheckOpen();
            return storeName_;
        }
        folder_->file->CheckOpen();
        libpff_error_t* error = nullptr;
        size_t size = 0;
        int r = libpff_folder_get_utf16_name_size(folder_->item, &size, &error);
        if (r == -1)
            Fail(QStringLiteral("フォルダ名を読めません。"), error);
        if (r == 0 || size == 0)
            return QString();
        if (size > MaxTextUnits)
            throw EOleException(QStringLiteral("フォルダ名を読めません。"));
        std::vector<uint16_t> buffer(size);
        if (libpff_folder_get_utf16_name(folder_->item, buffer.data(), size, &error) != 1)
            Fail(QStringLiteral("フォルダ名を読めません。"), error);
        size_t length = 0;
        while (length < size && buffer[length] != 0)
            ++length;
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), qsizetype(length));
    }
    std::shared_ptr<Folders> GetFolders() override;
    std::shared_ptr<Items> GetItems() override {
        folder_->file->CheckOpen();
        return std::make_shared<TPffItems>(folder_);
    }
    int DefaultItemType() override {
        if (!storeName_.isEmpty()) {
            folder_->file->CheckOpen();
            return olMailItem;
        }
        return ItemTypeOfClass(ReadText(folder_, PR_CONTAINER_CLASS));
    }
    // There is no window to show a folder in.
    void Display() override { folder_->file->CheckOpen(); }

private:
    Handle folder_;
    QString storeName_;
};

class TPffFolders : public Folders {
public:
    explicit TPffFolders(Handle folder) : folder_(std::move(folder)) {}
    int Count() override {
        folder_->file->CheckOpen();
        libpff_error_t* error = nullptr;
        int count = 0;
        if (libpff_folder_get_number_of_sub_folders(folder_->item, &count, &error) != 1)
            Fail(QStringLiteral("サブフォルダを読めません。"), error);
        return count;
    }
    std::shared_ptr<Folder> Item(int index) override {
        CheckIndex(index, Count());
        libpff_error_t* error = nullptr;
        libpff_item_t* item = nullptr;
        if (libpff_folder_get_sub_folder(folder_->item, index - 1, &item, &error) != 1)
            Fail(QStringLiteral("サブフォルダを読めません。"), error);
        return std::make_shared<TPffFolder>(std::make_shared<ItemHandle>(folder_->file, item));
    }

private:
    Handle folder_;
};

std::shared_ptr<Folders> TPffFolder::GetFolders() {
    folder_->file->CheckOpen();
    return std::make_shared<TPffFolders>(folder_);
}

// The top-level folders of the namespace: one per store.
class TStoreList : public Folders {
public:
    TStoreList(std::shared_ptr<Profile> profile, QList<std::shared_ptr<Folder>> stores)
        : profile_(std::move(profile)), stores_(std::move(stores)) {}
    int Count() override {
        Check();
        return int(stores_.size());
    }
    std::shared_ptr<Folder> Item(int index) override {
        CheckIndex(index, Count());
        return stores_[index - 1];
    }

private:
    void Check() const {
        if (profile_->quit)
            throw EOleSysError(QStringLiteral("Outlookは終了しています。"));
    }
    std::shared_ptr<Profile> profile_;
    QList<std::shared_ptr<Folder>> stores_;
};

class TPffNameSpace : public NameSpace {
public:
    TPffNameSpace(std::shared_ptr<Profile> profile, QList<std::shared_ptr<Folder>> stores)
        : profile_(profile), stores_(std::make_shared<TStoreList>(profile, stores)), storeList_(stores) {}
    std::shared_ptr<Folders> GetFolders() override {
        stores_->Count();
        return stores_;
    }
    // Only the Inbox is asked for: the first store's folder named so, in English or Japanese.
    std::shared_ptr<Folder> GetDefaultFolder(int kind) override {
        stores_->Count();
        if (kind == olFolderInbox && !storeList_.isEmpty()) {
            auto folders = storeList_.first()->GetFolders();
            for (int i = 1, n = folders->Count(); i <= n; ++i) {
                auto folder = folders->Item(i);
                QString name = folder->Name();
                if (name == QStringLiteral("Inbox") || name == QStringLiteral("受信トレイ"))
                    return folder;
            }
            return storeList_.first();
        }
        throw EOleException(QStringLiteral("既定のフォルダがありません: %1").arg(kind));
    }
    void Logoff() override {}

private:
    std::shared_ptr<Profile> profile_;
    std::shared_ptr<TStoreList> stores_;
    QList<std::shared_ptr<Folder>> storeList_;
};

} // namespace

class TPffApplication : public Application {
public:
    TPffApplication(std::shared_ptr<Profile> profile, QList<std::shared_ptr<Folder>> stores)
        : profile_(profile), nameSpace_(std::make_shared<TPffNameSpace>(profile, std::move(stores))) {}
    std::shared_ptr<NameSpace> GetNamespace(const QString& type) override {
        Check();
        if (type.compare(QStringLiteral("MAPI"), Qt::CaseInsensitive) != 0)
            throw EOleException(QStringLiteral("名前空間がありません: %1").arg(type));
        return nameSpace_;
    }
    std::shared_ptr<NameSpace> Session() override {
        Check();
        return nameSpace_;
    }
    void Quit() override {
        Check();
        profile_->quit = true;
    }
    bool IsRunning() const { return !profile_->quit; }

private:
    void Check() const {
        if (profile_->quit)
            throw EOleSysError(QStringLiteral("Outlookは終了しています。"));
    }
    std::shared_ptr<Profile> profile_;
    std::shared_ptr<TPffNameSpace> nameSpace_;
};

namespace {

QStringList DataFilesOf(const QStringList& locations) {
    QStringList files;
    for (const QString& location : locations) {
        QFileInfo info(location);
        if (info.isDir()) {
            QDir dir(location);
            const auto entries =
                dir.entryInfoList({QStringLiteral("*.pst"), QStringLiteral("*.ost")},
                                  QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo& entry : entries)
                files.append(entry.absoluteFilePath());
        } else if (info.isFile()) {
            files.append(info.absoluteFilePath());
        }
    }
    return files;
}

Handle IpmSubtree(const std::shared_ptr<DataFile>& data, const Handle& store) {
    libpff_error_t* error = nullptr;
    QByteArray entry = ReadBinary(store, PR_IPM_SUBTREE_ENTRYID);
    if (entry.size() >= 24) {
        uint32_t id = 0;
        for (int i = 0; i < 4; ++i)
            id |= uint32_t(uint8_t(entry[20 + i])) << (8 * i);
        libpff_item_t* item = nullptr;
        if (libpff_file_get_item_by_identifier(data->file, id, &item, &error) == 1)
            return std::make_shared<ItemHandle>(data, item);
        TakeError(error);
    }
    libpff_item_t* root = nullptr;
    if (libpff_file_get_root_folder(data->file, &root, &error) != 1)
        Fail(QStringLiteral("Outlookのデータファイル「%1」のフォルダを読めません。").arg(data->path), error);
    return std::make_shared<ItemHandle>(data, root);
}

std::shared_ptr<Folder> OpenStore(const QString& path, const std::shared_ptr<Profile>& profile) {
    auto data = std::make_shared<DataFile>();
    data->profile = profile;
    data->path = path;
    const QString name = QFileInfo(path).fileName();
    libpff_error_t* error = nullptr;
    if (libpff_file_initialize(&data->file, &error) != 1)
        Fail(QStringLiteral("Outlookのデータファイル「%1」を開けません。").arg(name), error);
    if (libpff_file_open(data->file, QFile::encodeName(path).constData(), LIBPFF_OPEN_READ, &error) != 1) {
        libpff_file_free(&data->file, nullptr);
        data->file = nullptr;
        TakeError(error);
        throw EOleSysError(
            QStringLiteral("Outlookのデータファイル「%"
                           "1」を開けません。壊れているか、Outlookのデータファイルではありません。")
                .arg(name));
    }
    // Text stored in the old 8-bit form was written by a Japanese Windows.
    libpff_file_set_ascii_codepage(data->file, LIBPFF_CODEPAGE_WINDOWS_932, nullptr);

    libpff_item_t* storeItem = nullptr;
    if (libpff_file_get_message_store(data->file, &storeItem, &error) != 1)
        Fail(QStringLiteral("Outlookのデータファイル「%1」を読めません。").arg(name), error);
    Handle store = std::make_shared<ItemHandle>(data, storeItem);

    // The file's own password is not asked for here, and reading past it would disclose what its
    // owner protected.
    uint32_t checksum = 0;
    if (libpff_message_store_get_password_checksum(storeItem, &checksum, &error) == 1 && checksum != 0)
        throw EOleSysError(
            QStringLiteral("Outlookのデータファイル「%1」はパスワードで保護されているため開けません。")
                .arg(name));
    TakeError(error);

    data->recordKey = ReadBinary(store, PR_RECORD_KEY);
    QString displayName = ReadText(store, PR_DISPLAY_NAME);
    if (displayName.isEmpty())
        displayName = QFileInfo(path).completeBaseName();
    return std::make_shared<TPffFolder>(IpmSubtree(data, store), displayName);
}

} // namespace

TPffServer::TPffServer() : TPffServer(DefaultLocations()) {}

TPffServer::TPffServer(const QStringList& locations) : locations_(locations) {}

TPffServer::~TPffServer() = default;

QStringList TPffServer::DefaultLocations() {
    QString configured = qEnvironmentVariable("KELTRA_OUTLOOK_DATA");
    if (!configured.isEmpty())
        return configured.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
            QStringLiteral("/Orbanis/Keltra/Outlook")};
}

std::shared_ptr<Application> TPffServer::GetActiveObject() {
    if (running_ && !running_->IsRunning())
        running_.reset();
    if (!running_)
        throw EOleSysError(QStringLiteral("Outlookは起動していません。"));
    return running_;
}

std::shared_ptr<Application> TPffServer::CreateObject() {
    if (running_ && running_->IsRunning())
        return running_;
    running_.reset();
    const QStringList files = DataFilesOf(locations_);
    if (files.isEmpty())
        throw EOleSysError(QStringLiteral("Outlookのデータファイル(.pst/.ost)が見つかりません: %1")
                               .arg(locations_.join(QStringLiteral(", "))));
    auto profile = std::make_shared<Profile>();
    QList<std::shared_ptr<Folder>> stores;
    for (const QString& file : files)
        stores.append(OpenStore(file, profile));
    auto application = std::make_shared<TPffApplication>(profile, std::move(stores));
    running_ = application;
    return application;
}

} // namespace OutlookApi::Pff
