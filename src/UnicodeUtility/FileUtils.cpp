/*
 * File operations on single paths and lists, together with temporary names, folder lookup,
 * timestamps and the trash. The single-path forms of remove, copy and move wrap the path in a list
 * and call the list form, which first drops missing entries through ExistingEntries. The list
 * forms carry on after a failed entry and return false if any entry failed; an empty or wholly
 * missing list counts as success. Qt handles names and listings, while std::filesystem and POSIX
 * calls do the work Qt has no direct call for.
 */
#include "FileUtils.h"

#include "Exceptions.h"
#include "FileOps.h"
#include "Paths.h"
#include "Trash.h"
#include "UserInteraction.h"
#include "UtilityCodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const QString& p) {
    return fs::path(QFile::encodeName(p).toStdString());
}

bool EntryExists(const QString& path) {
    // symlink_status looks at the link itself, so a link whose target is gone still counts as an
    // entry and can be removed, copied or moved.
    std::error_code ec;
    return fs::exists(fs::symlink_status(ToPath(path), ec));
}

// mkstemps / mkdtemp-like creation with our own name pattern: "<prefix><6 random>.tmp".
QString UniqueName(const QString& dir, const QString& prefix, bool folder) {
    // At most three characters of the prefix are used, and a slash would point into another
    // folder: "a/bcd" becomes "a_b".
    QString safePrefix = prefix.left(3);
    safePrefix.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString base = (dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/')) + safePrefix;
    QByteArray templ = QFile::encodeName(base) + "XXXXXX.tmp";
    int err = 0;
    if (folder) {
        // mkdtemp needs the X's at the end: make the folder, then give it its extension.
        QByteArray dtempl = QFile::encodeName(base) + "XXXXXX";
        for (int attempt = 0; attempt < 100; ++attempt) {
            // mkdtemp overwrites the X's in place, so each attempt needs a fresh copy of the
            // template.
            QByteArray t = dtempl;
            if (!::mkdtemp(t.data())) {
                err = errno;
                break;
            }
            const QString made = QFile::decodeName(t);
            const QString named = made + QStringLiteral(".tmp");
            // If the folder cannot take its ".tmp" name, it is removed and a new random name is
            // tried, up to 100 times.
            if (Platform::RenameNoReplace(made, named))
                return named;
            ::rmdir(t.constData());
            err = errno;
        }
    } else {
        // The 4 is the length of ".tmp", which mkstemps leaves alone after the X's. The call
        // creates the file, so the name stays reserved after the descriptor is closed.
        const int fd = ::mkstemps(templ.data(), 4);
        if (fd >= 0) {
            ::close(fd);
            return QFile::decodeName(templ);
        }
        err = errno;
    }
    throw EInOutError(QStringLiteral("一時ファイルの作成に失敗しました。") + Platform::SystemErrorText(err) +
                      QStringLiteral("\r\n") + dir);
}

QString FullWidthReplacement(QChar c) {
    switch (c.unicode()) {
    case '\\':
        return QStringLiteral("￥");
    case '"':
        return QStringLiteral("”");
    case '/':
        return QStringLiteral("／");
    case ':':
        return QStringLiteral("：");
    case '*':
        return QStringLiteral("＊");
    case '?':
        return QStringLiteral("？");
    case '<':
        return QStringLiteral("＜");
    case '>':
        return QStringLiteral("＞");
    case '|':
        return QStringLiteral("｜");
    default:
        // Control characters, DEL included, become a space; everything else passes unchanged.
        return c.unicode() < 0x20 || c.unicode() == 0x7F ? QStringLiteral(" ") : QString(c);
    }
}

bool IsInside(const QString& child, const QString& parent) {
    // The added slash makes the comparison stop at a folder boundary: "/a/bc" is not inside
    // "/a/b", but "/a/b/c" is. A path also counts as inside itself.
    const QString c = QFileInfo(child).absoluteFilePath() + QLatin1Char('/');
    const QString p = QFileInfo(parent).absoluteFilePath() + QLatin1Char('/');
    return c.startsWith(p);
}

} // namespace

QString TFileUtils::CreateTempFileName(const QString& DirName, const QString& Prefix) {
    const QString dir = DirName.isEmpty() ? Platform::PrivateTempDir() : DirName;
    // "tmp" is filled in only when both arguments are empty. With a folder given and no prefix,
    // the name is just the random part and ".tmp".
    return UniqueName(dir, DirName.isEmpty() && Prefix.isEmpty() ? QStringLiteral("tmp") : Prefix, false);
}

QString TFileUtils::CreateTempDirectory(const QString& DirName, const QString& Prefix) {
    // Made as a folder at once rather than as a file that is then replaced, so no other process can
    // take the name in between.
    const QString dir = DirName.isEmpty() ? Platform::PrivateTempDir() : DirName;
    return UniqueName(dir, DirName.isEmpty() && Prefix.isEmpty() ? QStringLiteral("tmp") : Prefix, true);
}

QStringList TFileUtils::ExistingEntries(const QStringList& FileNames) {
    QStringList kept;
    for (const QString& name : FileNames) {
        if (name.isEmpty() || !EntryExists(name))
            continue;
        QString path = name;
        // Copy and Move take the target name from QFileInfo::fileName, which is empty for "/a/b/",
        // so the trailing slashes have to go. A lone "/" is kept.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        kept.append(path);
    }
    return kept;
}

bool TFileUtils::RemoveFile(const QString& FileName, bool GoTrashBox) {
    return RemoveFile(QStringList{FileName}, GoTrashBox);
}

bool TFileUtils::RemoveFile(const QStringList& FileNames, bool GoTrashBox) {
    bool ok = true;
    for (const QString& path : ExistingEntries(FileNames)) {
        if (GoTrashBox) {
            // The call stands before "&& ok" so that it still runs after an earlier entry has
            // failed.
            ok = Platform::MoveToTrash(path) && ok;
        } else {
            std::error_code ec;
            fs::remove_all(ToPath(path), ec);
            ok = !ec && ok;
        }
    }
    return ok;
}

bool TFileUtils::Copy(const QString& FileName, const QString& Dir, bool Confirmation) {
    return Copy(QStringList{FileName}, Dir, Confirmation);
}

bool TFileUtils::Copy(const QStringList& FileNames, const QString& Dir, bool Confirmation) {
    const QStringList entries = ExistingEntries(FileNames);
    if (entries.isEmpty())
        return true;
    if (!QDir().mkpath(Dir))
        return false;
    bool ok = true;
    for (const QString& src : entries) {
        const QString dst = QDir(Dir).filePath(QFileInfo(src).fileName());
        // This must come before the overwrite step, which deletes dst: copying an entry onto
        // itself would destroy the source. Copying a folder into itself or below itself is refused
        // too, as the copy would keep meeting its own output.
        if (QFileInfo(src).absoluteFilePath() == QFileInfo(dst).absoluteFilePath() || IsInside(Dir, src)) {
            ok = false;
            continue;
        }
        if (EntryExists(dst)) {
            // Answering anything but Yes skips this entry without turning the result to false.
            // Without Confirmation an existing target is replaced unasked.
            if (Confirmation &&
                UserInteraction().Ask(QStringLiteral("「%1」は既に存在します。上書きしますか？").arg(dst),
                                      IUserInteraction::Buttons::YesNo,
                                      IUserInteraction::Answer::No) != IUserInteraction::Answer::Yes)
                continue;
            std::error_code ec;
            // The old target is removed first, so a copied folder replaces it instead of being
            // merged with its contents.
            fs::remove_all(ToPath(dst), ec);
        }
        std::error_code ec;
        // Folders are copied with all their contents, and links are copied as links, not as the
        // files they point to.
        fs::copy(ToPath(src), ToPath(dst), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        ok = !ec && ok;
    }
    return ok;
}

bool TFileUtils::Move(const QString& FileName, const QString& Dir) {
    return Move(QStringList{FileName}, Dir);
}

bool TFileUtils::Move(const QStringList& FileNames, const QString& Dir) {
    const QStringList entries = ExistingEntries(FileNames);
    if (entries.isEmpty())
        return true;
    if (!QDir().mkpath(Dir))
        return false;
    bool ok = true;
    for (const QString& src : entries) {
        const QString dst = QDir(Dir).filePath(QFileInfo(src).fileName());
        // A folder cannot be moved into itself or into one of its own subfolders.
        if (IsInside(Dir, src)) {
            ok = false;
            continue;
        }
        // Unlike Copy, nothing is asked or deleted beforehand; the result of the platform call
        // alone decides whether the entry succeeded.
        ok = Platform::MoveNoReplace(src, dst) && ok;
    }
    return ok;
}

QString TFileUtils::ExpandEnv(const QString& Path) {
    // Matches a name between two percent signs. For "a/%HOME%/b" the loop adds "a/", then the
    // value, and sets last to 8; the tail "/b" is added after the loop.
    static const QRegularExpression ref(QStringLiteral("%([^%]+)%"));
    QString result;
    qsizetype last = 0;
    auto it = ref.globalMatch(Path);
    while (it.hasNext()) {
        const auto m = it.next();
        result += Path.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
        // The real environment comes first. An unset or empty variable falls back to a few Windows
        // names, compared in upper case so that "%temp%" works too.
        if (value.isEmpty()) {
            const QString upper = name.toUpper();
            if (upper == QLatin1String("APPDATA"))
                value = Platform::AppDataDir();
            else if (upper == QLatin1String("LOCALAPPDATA"))
                value = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            else if (upper == QLatin1String("USERPROFILE") || upper == QLatin1String("HOME"))
                value = QDir::homePath();
            else if (upper == QLatin1String("TEMP") || upper == QLatin1String("TMP"))
                value = QDir::tempPath();
        }
        // A name that yields nothing stays in the text with its percent signs.
        result += value.isEmpty() ? m.captured(0) : value;
        last = m.capturedEnd();
    }
    result += Path.mid(last);
    return GetLongPathName(result);
}

QString TFileUtils::GetSpecialFolderLocation(int CSIDL, quintptr) {
    switch (CSIDL) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return Platform::DocumentsDir();
    case CSIDL_APPDATA:
        return Platform::AppDataDir();
    case CSIDL_LOCAL_APPDATA:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case CSIDL_STARTUP:
        return Platform::AppDataDir() + QStringLiteral("/autostart");
    default:
        // An unsupported CSIDL gives an empty string, so callers must check before appending to
        // the result.
        return QString();
    }
}

uint16_t TFileUtils::GetFileEncodingFromBom(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("ファイル %1 を開けません。%2").arg(FileName, f.errorString()));
    QByteArray head = f.read(10);
    // Shorter files are padded with zeros so that CheckFileBom gets 10 bytes: a 3-byte file is
    // followed by 7 zeros.
    head.append(QByteArray(10 - head.size(), '\0'));
    return TUtilityCodePage::CheckFileBom(head);
}

bool TFileUtils::CreateDummyFile(const QString& FileName) {
    QFile f(FileName);
    // Opening is enough to create the file, and the destructor closes it. An existing file is cut
    // to zero length.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

qint64 TFileUtils::GetFileSize(const QString& FileName) {
    const QFileInfo info(FileName);
    const QString name = info.fileName();
    // A name without wildcards is looked up directly. With '*' or '?' the first match in name
    // order, ignoring case, supplies the size. Nothing found gives 0, the same as an empty file.
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        return info.exists() ? info.size() : 0;
    const QDir dir = info.dir();
    const QFileInfoList found = dir.entryInfoList(
        QStringList{name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    return found.isEmpty() ? 0 : found.first().size();
}

TDateTime TFileUtils::GetFileTimeStamp(const QString& Path) {
    const QFileInfo info(Path);
    const QDateTime born = info.birthTime();
    // Not every file system records a creation time; the modification time stands in where it is
    // missing.
    return TDateTime::FromQDateTime(born.isValid() ? born : info.lastModified());
}

bool TFileUtils::SetFileTimeStamp(const QString& Path, TDateTime DateTime) {
    const qint64 ms = DateTime.ToQDateTime().toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = ms / 1000;
    times[0].tv_nsec = (ms % 1000) * 1000000;
    // Division truncates toward zero, so times before 1970 can leave a negative remainder, while
    // utimensat needs 0 to 999999999. For ms = -1500, -1 s and -500000000 ns become -2 s and
    // 500000000 ns.
    if (times[0].tv_nsec < 0) {
        times[0].tv_sec -= 1;
        times[0].tv_nsec += 1000000000;
    }
    // The first element is the access time and the second the modification time; both get the same
    // value.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, 0) == 0;
}

QString TFileUtils::GetLongPathName(const QString& Path) {
    // The path comes back unchanged, so ExpandEnv returns just its substituted text.
    return Path;
}

QString TFileUtils::GetUsingFileName(const QString& FileName) {
    QString out;
    out.reserve(FileName.size());
    // Each character is replaced by exactly one, so the length stays the same: "a:b?" becomes
    // "a：b？". Slashes are replaced as well, so pass a bare name and not a path.
    for (const QChar c : FileName)
        out += FullWidthReplacement(c);
    return out;
}

QString TFileUtils::GetDoubleTerminatedPath(const QStringList& List) {
    const QStringList entries = ExistingEntries(List);
    if (entries.isEmpty())
        return QString();
    // Each entry ends in a NUL and one more closes the list: "/a" and "/b" give "/a", NUL, "/b",
    // NUL, NUL. With no existing entry the result is empty, without any terminator.
    QString out;
    for (const QString& e : entries)
        out += e + QChar(0);
    return out + QChar(0);
}

int TFileUtils::GetRecycleBinItemsCount() {
    // Counts only the top level of the trash, hidden entries included; a trashed folder is one
    // item whatever it holds.
    return int(QDir(Platform::TrashDir() + QStringLiteral("/files"))
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

void TFileUtils::EmptyRecycleBin() {
    // The contents go but the three folders themselves stay. An entry that cannot be deleted is
    // passed over without an error.
    for (const char* sub : {"/files", "/info", "/expunged"}) {
        const QString dir = Platform::TrashDir() + QLatin1String(sub);
        const QStringList names =
            QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& n : names) {
            std::error_code ec;
            fs::remove_all(ToPath(dir + QLatin1Char('/') + n), ec);
        }
    }
    // This file caches the sizes of trashed folders, so it is stale once they are gone.
    QFile::remove(Platform::TrashDir() + QStringLiteral("/directorysizes"));
}
