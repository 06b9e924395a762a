/*
 * Unpacks LZH, ZIP, CAB and TAR files with libarchive behind one interface. TArchiver picks the
 * kind from the file extension, confirms it with LoadDll and hands over to Melt, which prepares
 * the destination before Extract streams the members out one by one. The subclasses supply the
 * formats to enable and a command text that is logged but not run. Extract works relative to an
 * open descriptor of the destination and checks its counts against limits shared by the whole
 * process. The log or failure reason is left in FOutput.
 */
#include "CommonArchiversLibrary.h"

#include "AnsiCodec.h"
#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kOutputBufferSize = 1024;

// One instance is shared by the whole process and created on first use. It is returned by
// reference so that SetLimits can assign through it; there is no locking.
TArchiveLimits& limits() {
    static TArchiveLimits value;
    return value;
}

// The archiver's output buffer held 1024 bytes; keep the output within the same size.
QString cutOutput(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() < kOutputBufferSize)
        return text;
    // At most 1023 bytes remain. If the cut leaves the first two bytes of a three-byte character
    // at the end, the loop drops the second and the test after it drops the lead byte, leaving
    // 1021.
    bytes.truncate(kOutputBufferSize - 1);
    // Do not leave half a character at the cut.
    while (!bytes.isEmpty() && (static_cast<unsigned char>(bytes.back()) & 0xC0) == 0x80)
        bytes.chop(1);
    if (!bytes.isEmpty() && (static_cast<unsigned char>(bytes.back()) & 0x80))
        bytes.chop(1);
    return QString::fromUtf8(bytes);
}

// Member names from Windows archives are often CP932 and use "\" between folders.
QString entryName(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    if (!raw)
        return {};
    const QByteArray bytes(raw);
    QString name = QString::fromUtf8(bytes);
    // Decoding as UTF-8 puts a replacement character where bytes are invalid, which serves as the
    // sign that the name needs the ANSI decoding instead.
    if (name.contains(QChar::ReplacementCharacter))
        name = Platform::AnsiToUnicode(bytes);
    // This must come after decoding: the second byte of a CP932 character can be 0x5C, the code of
    // the backslash, and replacing it in the raw bytes would damage the character.
    name.replace('\\', '/');
    return name;
}

// The folder components and file name of a member, or an error text when the member would
// leave the destination folder.
bool splitMemberPath(const QString& name, QStringList& parts, QString& error) {
    parts.clear();
    // Backslashes are already slashes here, so this catches "\dir\file" as well as "/dir/file".
    // The colon test catches drive forms such as "C:file".
    if (name.startsWith('/') || (name.size() >= 2 && name[1] == ':')) {
        error = QStringLiteral("絶対パスの格納ファイルは展開できません: %1").arg(name);
        return false;
    }
    // "a//./b.txt" yields a and b.txt. A name with ".." is refused outright, even where it would
    // still end up inside the destination, as in "a/../b.txt".
    for (const QString& part : name.split('/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            error = QStringLiteral("親フォルダを指す格納ファイルは展開できません: %1").arg(name);
            return false;
        }
        parts << part;
    }
    return true;
}

// Owns one descriptor and closes it on scope exit, with a negative value meaning none. Copying is
// disabled because two owners would close the same descriptor twice.
class FdGuard {
public:
    explicit FdGuard(int fd = -1) : fd_(fd) {}
    ~FdGuard() { reset(); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens (making when missing) each folder below root without following links, so a member can
// only ever land inside root.
int openMemberFolder(int rootFd, const QStringList& folders) {
    // The duplicate lets the loop close each level as it descends without closing the caller's
    // root. With no folders the duplicate itself is returned, so the caller owns the result in
    // either case.
    int current = ::dup(rootFd);
    for (const QString& folder : folders) {
        const QByteArray encoded = QFile::encodeName(folder);
        // EEXIST is accepted because earlier members may have made the folder. If the existing
        // entry is a file or a link, the openat below fails on it.
        if (::mkdirat(current, encoded.constData(), 0700) != 0 && errno != EEXIST) {
            ::close(current);
            return -1;
        }
        const int next =
            ::openat(current, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(current);
        if (next < 0)
            return -1;
        current = next;
    }
    return current;
}

// A single write may take only part of the data. If 4096 of 65536 bytes are accepted, the loop
// goes on with the remaining 61440.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Frees the reader on each way out of a function, including the early returns on failure.
struct ReaderGuard {
    archive* a;
    ~ReaderGuard() { archive_read_free(a); }
};

} // namespace

TArchiveLimits TArchiveFile::Limits() {
    return limits();
}

// Extract copies the limits when it starts reading, so a change affects later extractions and not
// one already in its loop.
void TArchiveFile::SetLimits(const TArchiveLimits& value) {
    limits() = value;
}

TArchiveFile::~TArchiveFile() = default;

void TArchiveFile::Init(const QString& DllName, const QString& Prefix) {
    FDllName = DllName;
    FPrefix = Prefix;
    FDll = false;
}

bool TArchiveFile::LoadDll() {
    // The kind is usable when the linked libarchive was built with its formats.
    FDll = false;
    archive* reader = archive_read_new();
    if (!reader)
        return false;
    // The reader serves only as a probe: enabling the formats shows whether they are supported,
    // and no file is opened.
    FDll = EnableFormats(reader);
    archive_read_free(reader);
    return FDll;
}

// A successful probe is remembered in FDll and not repeated, while a failed one is tried again on
// the next call.
void TArchiveFile::CheckDll() {
    if (!FDll && !LoadDll())
        throw Exception(FDllName + QStringLiteral("が見つかりません。"));
}

int TArchiveFile::GetVersion() {
    CheckDll();
    return archive_version_number();
}

// Only the first header is read, so damage further on goes unnoticed and an archive without
// members gives false. A missing file also gives false, but an unsupported kind throws from
// CheckDll.
bool TArchiveFile::CheckArchive(const QString& ArchiveFile) {
    if (!QFileInfo(ArchiveFile).isFile())
        return false;
    CheckDll();
    ReaderGuard reader{archive_read_new()};
    EnableFormats(reader.a);
    archive_read_support_filter_all(reader.a);
    if (archive_read_open_filename(reader.a, QFile::encodeName(ArchiveFile).constData(), 64 * 1024) !=
        ARCHIVE_OK)
        return false;
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(reader.a, &entry);
    return result == ARCHIVE_OK || result == ARCHIVE_WARN;
}

bool TArchiveFile::Melt(void* /*Handle*/, const QString& ArchiveFile, const QString& Dir) {
    CheckDll();
    // Remembers whether this call made the folder, so that a failure does not remove one that was
    // there before.
    bool created = false;
    if (!QFileInfo::exists(Dir)) {
        if (!QDir().mkpath(Dir)) {
            FOutput = cutOutput(QStringLiteral("展開先のフォルダを作成できません: %1").arg(Dir));
            return false;
        }
        created = true;
    }
    QString dest = Dir;
    if (!dest.endsWith('/'))
        dest += '/';
    const bool ok = Extract(ArchiveFile, dest);
    if (!ok && created)
        QDir().rmdir(Dir); // only succeeds when empty
    return ok;
}

bool TArchiveFile::Extract(const QString& ArchiveFile, const QString& Dir) {
    const QString command =
        GetMeltCommand(ToCommandStringFromFile(ArchiveFile), ToCommandStringFromFile(Dir));
    QString log = command + '\n';
    // Each failure stores the log so far followed by the reason, and returns false so that callers
    // can return it directly.
    auto fail = [&](const QString& why) {
        FOutput = cutOutput(log + why);
        return false;
    };

    // The destination path is resolved once here. Members are then opened relative to this
    // descriptor, so renaming the folder midway does not redirect them.
    FdGuard root(::open(QFile::encodeName(Dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0)
        return fail(QStringLiteral("展開先のフォルダを開けません: %1").arg(Dir));

    ReaderGuard reader{archive_read_new()};
    EnableFormats(reader.a);
    archive_read_support_filter_all(reader.a);
    if (archive_read_open_filename(reader.a, QFile::encodeName(ArchiveFile).constData(), 64 * 1024) !=
        ARCHIVE_OK)
        return fail(QString::fromLocal8Bit(archive_error_string(reader.a)));

    const TArchiveLimits bounds = limits();
    std::int64_t entries = 0;
    std::int64_t total = 0;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        archive_entry* entry = nullptr;
        const int result = archive_read_next_header(reader.a, &entry);
        if (result == ARCHIVE_EOF)
            break;
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN)
            return fail(QString::fromLocal8Bit(archive_error_string(reader.a)));
        // Folders and skipped members count too. With the default of 100000, the 100001st header
        // ends the extraction, and files already written stay in place.
        if (++entries > bounds.MaxEntries)
            return fail(QStringLiteral("格納ファイルの数が多すぎます。"));

        QString name = entryName(entry);
        // The format is known only after a header has been read. For "mail.txt.gz" the base name
        // gives "mail.txt".
        if (archive_format(reader.a) == ARCHIVE_FORMAT_RAW) {
            // A lone compressed file (".gz") has no member name: use the archive's own.
            name = QFileInfo(ArchiveFile).completeBaseName();
        }
        QStringList parts;
        QString error;
        if (!splitMemberPath(name, parts, error))
            return fail(error);
        // Folders are made as their files need them; links, devices and the like are skipped.
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) ||
            archive_entry_symlink(entry) || parts.isEmpty()) {
            if (archive_entry_filetype(entry) != AE_IFDIR)
                log += QStringLiteral("skip: %1\n").arg(name);
            continue;
        }
        // For "a/b/c.txt" this takes c.txt and leaves a and b as the folders to open.
        const QString fileName = parts.takeLast();
        FdGuard folder(openMemberFolder(root.get(), parts));
        if (folder.get() < 0)
            return fail(QStringLiteral("フォルダを作成できません: %1").arg(name));
        // An existing file is overwritten, so of two members with the same name the later one
        // wins. O_NOFOLLOW makes the open fail if the final name is a link.
        FdGuard out(::openat(folder.get(), QFile::encodeName(fileName).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0)
            return fail(QStringLiteral("ファイルを作成できません: %1").arg(name));
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.a, buffer.data(), buffer.size());
            if (got == 0)
                break;
            if (got < 0)
                return fail(QString::fromLocal8Bit(archive_error_string(reader.a)));
            total += got;
            // The total runs across all members and counts bytes actually unpacked, not sizes
            // stated in headers. Checking before the write keeps the data written within the
            // limit.
            if (total > bounds.MaxTotalBytes)
                return fail(QStringLiteral("展開後のサイズが大きすぎます。"));
            if (!writeAll(out.get(), buffer.data(), static_cast<size_t>(got)))
                return fail(QStringLiteral("ファイルに書き込めません: %1").arg(name));
        }
        log += name + '\n';
    }
    FOutput = cutOutput(log);
    return true;
}

QString TArchiveFile::ToCommandStringFromFile(const QString& FileName) {
    QString result = FileName;
    // A leading "-" would read as an option on a command line. "-my file.lzh" becomes ".\-my
    // file.lzh", and is then put in quotes because of the blank.
    if (result.startsWith('-') || result.startsWith('@'))
        result.prepend(QStringLiteral(".\\"));
    const bool quoted = result.size() >= 2 && result.startsWith('"') && result.endsWith('"');
    if (result.contains(' ') && !quoted) {
        result.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        result = '"' + result + '"';
    }
    return result;
}

QString TUnLha::GetMeltCommand(const QString& ArchiveFile, const QString& Dir) const {
    // Passing both values in one arg call fills them in a single pass, so a "%2" inside the
    // archive name is not taken for a placeholder. The other kinds rely on the same.
    return QStringLiteral("x %1 %2 *").arg(ArchiveFile, Dir);
}

bool TUnLha::EnableFormats(archive* reader) const {
    return archive_read_support_format_lha(reader) == ARCHIVE_OK;
}

QString TUnZip::GetMeltCommand(const QString& ArchiveFile, const QString& Dir) const {
    return QStringLiteral("-x -s -V -i -C %1 %2").arg(ArchiveFile, Dir);
}

bool TUnZip::EnableFormats(archive* reader) const {
    return archive_read_support_format_zip(reader) == ARCHIVE_OK;
}

QString TCab::GetMeltCommand(const QString& ArchiveFile, const QString& Dir) const {
    return QStringLiteral("-x -o %1 %2").arg(ArchiveFile, Dir);
}

bool TCab::EnableFormats(archive* reader) const {
    return archive_read_support_format_cab(reader) == ARCHIVE_OK;
}

QString TTar::GetMeltCommand(const QString& ArchiveFile, const QString& Dir) const {
    return QStringLiteral("-x %1 %2").arg(ArchiveFile, Dir);
}

// The raw format accepts data of any kind but bids lowest in libarchive, so a real tar is still
// read as a tar.
bool TTar::EnableFormats(archive* reader) const {
    // A plain ".gz" holds one compressed file and no archive around it.
    return archive_read_support_format_tar(reader) == ARCHIVE_OK &&
           archive_read_support_format_gnutar(reader) == ARCHIVE_OK &&
           archive_read_support_format_raw(reader) == ARCHIVE_OK;
}

IArchiveFilePtr CreateUnLha() {
    return std::make_shared<TUnLha>();
}
IArchiveFilePtr CreateUnZip() {
    return std::make_shared<TUnZip>();
}
IArchiveFilePtr CreateCab() {
    return std::make_shared<TCab>();
}
IArchiveFilePtr CreateTar() {
    return std::make_shared<TTar>();
}

TArchieveType TArchiver::GetArchiveType(const QString& FileName) {
    // The path later goes to C functions, which would stop at an embedded null and open a
    // different name.
    if (FileName.contains(QChar(0)))
        throw EArgumentException(QStringLiteral("パスに不正な文字が含まれています。"));
    QString name = FileName;
    name.replace('\\', '/');
    // Folders are cut off first, so a dot in one does not count: "a.zip/readme" gives NONE. For
    // "C:\mail\Old.tar.gz" the last extension is ".gz", which is raised to ".GZ" and matches TAR.
    name = name.mid(name.lastIndexOf('/') + 1);
    const int dot = name.lastIndexOf('.');
    if (dot < 0)
        return TArchieveType::NONE;
    QString ext = name.mid(dot);
    // Only ASCII letters are raised, which keeps the match independent of the locale.
    for (QChar& c : ext)
        if (c >= 'a' && c <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    static const struct {
        TArchieveType type;
        const char* exts[4];
    } kinds[] = {
        {TArchieveType::LZH, {".LZH", ".LHA", ".LZS", nullptr}},
        {TArchieveType::ZIP, {".ZIP", ".JAR", nullptr, nullptr}},
        {TArchieveType::CAB, {".CAB", nullptr, nullptr, nullptr}},
        {TArchieveType::TAR, {".TAR", ".TGZ", ".TAZ", ".GZ"}},
    };
    for (const auto& kind : kinds)
        for (const char* e : kind.exts)
            if (e && ext == QLatin1String(e))
                return kind.type;
    return TArchieveType::NONE;
}

IArchiveFilePtr TArchiver::GetArchiveFile(const QString& FileName) {
    return GetArchiveFile(GetArchiveType(FileName));
}

IArchiveFilePtr TArchiver::GetArchiveFile(TArchieveType ArchiveType) {
    switch (ArchiveType) {
    case TArchieveType::LZH:
        return CreateUnLha();
    case TArchieveType::ZIP:
        return CreateUnZip();
    case TArchieveType::CAB:
        return CreateCab();
    case TArchieveType::TAR:
        return CreateTar();
    case TArchieveType::NONE:
        break;
    }
    return nullptr;
}

// NONE also gives an empty text, so an empty result alone does not show that the file can be
// unpacked.
QString TArchiver::HasArchiveDll(TArchieveType ArchiveType) {
    IArchiveFilePtr file = GetArchiveFile(ArchiveType);
    if (!file || file->LoadDll())
        return {};
    return file->GetDllName();
}

bool TArchiver::Melt(const QString& FileName, const QString& Dir) {
    IArchiveFilePtr file = GetArchiveFile(FileName);
    if (!file) {
        FMessage = QStringLiteral("拡張子から圧縮形式を判別できませんでした。");
        return false;
    }
    // LoadDll reports an unsupported kind by its result, which becomes a message here, where
    // CheckDll would throw. Its success is remembered, so the check inside Melt does not probe
    // again.
    if (!file->LoadDll()) {
        FMessage = QStringLiteral("%1が見つかりません。").arg(file->GetDllName());
        return false;
    }
    return file->Melt(FHandle, FileName, Dir);
}
