#include "MailReceiver.h"

#include "Exceptions.h"
#include "FileOps.h"
#include "FileUtils.h"
#include "Interrupt.h"
#include "PrivateFiles.h"
#include "ServerBytes.h"
#include "StringList.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Utf8(const char* s) {
    return QString::fromUtf8(s);
}

void SortList(QStringList& list) {
    std::stable_sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

void MakeDir(const QString& dir) {
    if (dir.contains(QChar(0)))
        throw EArgumentException(Utf8("フォルダ名に使用できない文字が含まれています。"));
    if (!Platform::MakePrivateDir(dir))
        throw EInOutError(Utf8("フォルダを作成できません。(%1)").arg(dir));
}

// Copies the whole stream from its start into the open file.
bool CopyStream(QIODevice& stream, QFile& file) {
    if (!stream.seek(0))
        return false;
    char buf[64 * 1024];
    for (;;) {
        const qint64 n = stream.read(buf, sizeof buf);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (file.write(buf, n) != n)
            return false;
    }
}

// An account whose key or UIDLs an INI line cannot hold as they are (a key with "=" or a line
// break, one that starts like a comment or a section, blanks the reader would trim, a NUL that
// would end a UIDL, bytes of a UIDL that are no UTF-8) is written percent-encoded: the key behind a
// "%", the UIDLs one by one, each as the server's bytes.
const QChar kEscaped = u'%';

bool HasControl(const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    return false;
}

bool NeedsEscape(const QString& key, const QStringList& list) {
    if (key.isEmpty() || key.contains(u'=') || key.startsWith(u';') || key.startsWith(u'[') ||
        key.startsWith(kEscaped) || key.trimmed() != key || HasControl(key))
        return true;
    return std::any_of(list.begin(), list.end(), [](const QString& item) {
        return HasControl(item) || Platform::HasRawServerBytes(item);
    });
}

QString Escape(const QString& text) {
    return QString::fromLatin1(Platform::EncodeServerBytes(text).toPercentEncoding());
}

QString Unescape(const QString& text) {
    return Platform::DecodeServerBytes(QByteArray::fromPercentEncoding(text.toLatin1()));
}

void WriteList(TMemIniFile& ini, const QString& section, const QString& key, const QStringList& list) {
    if (!NeedsEscape(key, list)) {
        ini.WriteString(section, key, Platform::CommaText(list));
        return;
    }
    // Percent-encoding leaves no comma, quote or blank inside an item.
    QStringList items;
    for (const QString& item : list)
        items.append(Escape(item));
    ini.WriteString(section, kEscaped + Escape(key), items.join(u','));
}

// The account key and the list of every key of the section.
std::vector<std::pair<QString, QStringList>> ReadLists(const TMemIniFile& ini, const QString& section) {
    std::vector<std::pair<QString, QStringList>> lists;
    for (const QString& name : ini.ReadSection(section)) {
        const QString value = ini.ReadString(section, name);
        if (!name.startsWith(kEscaped)) {
            lists.emplace_back(name, Platform::SplitCommaText(value));
            continue;
        }
        QStringList list;
        if (!value.isEmpty())
            for (const QString& item : value.split(u','))
                list.append(Unescape(item));
        lists.emplace_back(Unescape(name.mid(1)), list);
    }
    return lists;
}

// Hidden names of received messages: being written (any account), and written whole, waiting for
// their UIDL to be recorded: ".keltra-received-<account hash>-<size or n>-<UIDL>.saved".
const QString kWritingPrefix = QStringLiteral(".keltra-receiving-");
const QString kWritingSuffix = QStringLiteral(".part");
const QString kSavedPrefix = QStringLiteral(".keltra-received-");
const QString kSavedSuffix = QStringLiteral(".saved");
constexpr int kAccountHashLength = 16;
// Leaves a name well under the 255 bytes a file name may have.
constexpr int kMaxEncodedUidl = 160;

QString Sha1Hex(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(Platform::EncodeServerBytes(text), QCryptographicHash::Sha1).toHex());
}

QString AccountHash(const QString& accountKey) {
    return Sha1Hex(accountKey).left(kAccountHashLength);
}

// The UIDL's bytes as a name part: printable ASCII stays, but for "%", "/" and "#" (which marks a
// hash).
QString EncodeUidl(const QString& uidl) {
    QByteArray encoded;
    for (const char c : Platform::EncodeServerBytes(uidl)) {
        const auto b = static_cast<unsigned char>(c);
        if (b > 0x20 && b < 0x7F && c != '%' && c != '/' && c != '#')
            encoded += c;
        else
            encoded += '%' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    }
    if (encoded.size() > kMaxEncodedUidl)
        return QLatin1Char('#') + Sha1Hex(uidl);
    return QString::fromLatin1(encoded);
}

QString Base(const QString& dir) {
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString SaveError(const QString& path, int error) {
    return Utf8("メールを保存できません。(%1: %2)").arg(path, Platform::SystemErrorText(error));
}

// Renames without replacing a file of the new name: 0, EEXIST when there is one, or the error.
int MoveNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // File systems without that rename: a link cannot replace either.
    if (::link(f.constData(), t.constData()) == 0) {
        ::unlink(f.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return errno;
    // Neither: nothing else writes names of this pattern while the run lock is held.
    if (QFileInfo::exists(to))
        return EEXIST;
    return std::rename(f.constData(), t.constData()) == 0 ? 0 : errno;
}

} // namespace

TUidl::TPop3Uidl::TPop3Uidl(int) {}

QStringList TUidl::TPop3Uidl::CreateValueList(const std::vector<QString>& items) {
    // UIDLs are case-sensitive: only an identical text is a duplicate.
    QStringList list;
    QSet<QString> seen;
    for (const QString& item : items) {
        if (!seen.contains(item)) {
            seen.insert(item);
            list << item;
        }
    }
    SortList(list);
    return list;
}

void TUidl::TPop3Uidl::SetUidl(const QString& pop3Name, const QStringList& strings) {
    QStringList copy = strings;
    SortList(copy);
    items_[pop3Name] = std::move(copy);
}

void TUidl::TPop3Uidl::SetUidl(const QString& pop3Name, const std::vector<QString>& strings) {
    items_[pop3Name] = CreateValueList(strings);
}

void TUidl::TPop3Uidl::Assign(const TPop3Uidl& source) {
    if (&source != this)
        items_ = source.items_;
}

bool TUidl::TPop3Uidl::Equals(const TPop3Uidl& other) const {
    return items_ == other.items_;
}

QStringList* TUidl::TPop3Uidl::Find(const QString& pop3Name) {
    const auto it = items_.find(pop3Name);
    return it == items_.end() ? nullptr : &it->second;
}

TUidl::TUidl(const TUidl& other) {
    Assign(other);
}

TUidl& TUidl::operator=(const TUidl& other) {
    Assign(other);
    return *this;
}

void TUidl::Init() {
    store_.Items().clear();
    toDelete_.clear();
}

void TUidl::Assign(const TUidl& source) {
    store_.Assign(source.store_);
    if (&source != this)
        toDelete_ = source.toDelete_;
}

bool TUidl::Equals(const TUidl& other) const {
    return store_.Equals(other.store_) && toDelete_ == other.toDelete_;
}

bool TUidl::Contains(const QString& pop3Name, const QString& uidl) const {
    const auto it = store_.Items().find(pop3Name);
    return it != store_.Items().end() && it->second.contains(uidl);
}

void TUidl::AddToDelete(const QString& pop3Name, const QString& uidl, qint64 size) {
    toDelete_[pop3Name].push_back({uidl, size});
}

const std::vector<TUidl::TToDelete>& TUidl::ToDelete(const QString& pop3Name) const {
    static const std::vector<TToDelete> none;
    const auto it = toDelete_.find(pop3Name);
    return it == toDelete_.end() ? none : it->second;
}

void TUidl::RemoveToDelete(const QString& pop3Name, const std::function<bool(const TToDelete&)>& remove) {
    const auto it = toDelete_.find(pop3Name);
    if (it == toDelete_.end())
        return;
    std::erase_if(it->second, remove);
    if (it->second.empty())
        toDelete_.erase(it);
}

QStringList* TUidl::GetUidl(const QString& pop3Name) {
    return store_.Find(pop3Name);
}

void TUidl::Add(const QString& pop3Name, const QString& uidl) {
    store_.Items()[pop3Name].append(uidl);
}

void TUidl::Compact(const QStringList& pop3Names) {
    std::erase_if(store_.Items(),
                  [&](const auto& item) { return !pop3Names.contains(item.first, Qt::CaseInsensitive); });
    std::erase_if(toDelete_,
                  [&](const auto& item) { return !pop3Names.contains(item.first, Qt::CaseInsensitive); });
}

void TUidl::LoadFromIni(const TMemIniFile& ini, const QString& section) {
    Init();
    for (const auto& [key, list] : ReadLists(ini, section))
        SetUidl(key, list);
}

void TUidl::SaveToIni(TMemIniFile& ini, const QString& section) const {
    ini.EraseSection(section);
    for (const auto& [key, list] : store_.Items())
        WriteList(ini, section, key, list);
}

void TUidl::LoadToDeleteFromIni(const TMemIniFile& ini, const QString& section) {
    toDelete_.clear();
    for (const auto& [key, list] : ReadLists(ini, section)) {
        for (const QString& item : list) {
            // A size is digits: the first colon ends it, whatever the UIDL holds.
            const qsizetype colon = item.indexOf(u':');
            bool ok = false;
            const qint64 size = item.left(colon).toLongLong(&ok);
            if (colon > 0 && ok && size >= 0 && colon + 1 < item.size())
                AddToDelete(key, item.mid(colon + 1), size);
        }
    }
}

void TUidl::SaveToDeleteToIni(TMemIniFile& ini, const QString& section) const {
    ini.EraseSection(section);
    for (const auto& [key, entries] : toDelete_) {
        QStringList list;
        for (const TToDelete& entry : entries)
            list.append(QString::number(entry.Size) + u':' + entry.Uidl);
        if (!list.isEmpty())
            WriteList(ini, section, key, list);
    }
}

QString TSaveMail::Save(const QString& dir, TDateTime time, QIODevice& stream) {
    MakeDir(dir);
    const QString stamp = time.ToQDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString base = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    // Far more names than mail can arrive in one second; the counter only grows past four digits.
    for (int counter = 1; counter <= 99999; ++counter) {
        const QString path = base + stamp + QString::asprintf("%4.4d.eml", counter);
        // Part of a mail would be converted as a mail, and the whole is received again next time: an
        // interrupted run removes it.
        Platform::TInterruptGuard guard;
        const int fd =
            guard.Create(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw EInOutError(
                Utf8("メールを保存できません。(%1: %2)").arg(path, Platform::SystemErrorText(errno)));
        }
        QFile file;
        file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
        if (!CopyStream(stream, file) || !file.flush()) {
            const QString reason = file.errorString();
            file.close();
            QFile::remove(path);
            throw EInOutError(Utf8("メールを保存できません。(%1: %2)").arg(path, reason));
        }
        file.close();
        return path;
    }
    throw EInOutError(
        Utf8("メールを保存できません。同じ時刻のファイル名がすべて使用されています。(%1)").arg(dir));
}

void TSaveMail::Backup(const QString& dir, QIODevice& msg) {
    MakeDir(dir);
    const QString temp = TFileUtils::CreateTempFileName(dir, QString());
    const Platform::TInterruptGuard guard(temp);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !CopyStream(msg, file) || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(temp);
        throw EInOutError(Utf8("メールのバックアップを作成できません。(%1: %2)").arg(temp, reason));
    }
    file.close();
    const QFileInfo info(temp);
    const QString suffix = info.suffix();
    const QString finalName = suffix.isEmpty()
                                  ? temp + QStringLiteral(".EML")
                                  : temp.left(temp.size() - suffix.size()) + QStringLiteral("EML");
    // rename replaces a file of that name in one step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(finalName).constData()) != 0) {
        QFile::remove(temp);
        throw EInOutError(Utf8("メールのバックアップを作成できません。(%1)").arg(finalName));
    }
}

TReceivedMail TSaveMail::SaveReceived(const QString& dir, const QString& accountKey, const QString& uidl,
                                      qint64 listedSize, QIODevice& stream) {
    MakeDir(dir);
    const QString base = Base(dir);
    TReceivedMail mail;
    mail.Uidl = uidl;
    mail.Size = listedSize;
    QString encoded = EncodeUidl(uidl);
    if (encoded.startsWith(QLatin1Char('#'))) {
        mail.Uidl.clear();
        mail.UidlHash = encoded.mid(1);
    }
    mail.Path = base + kSavedPrefix + AccountHash(accountKey) + QLatin1Char('-') +
                (listedSize < 0 ? QStringLiteral("n") : QString::number(listedSize)) + QLatin1Char('-') +
                encoded + kSavedSuffix;

    // Cut short by a signal, the part is removed; by SIGKILL, it stays as a part that no one records.
    Platform::TInterruptGuard guard;
    QString part;
    int fd = -1;
    for (int tries = 0; fd < 0; ++tries) {
        part = base + kWritingPrefix + QString::number(QRandomGenerator::global()->generate64(), 16) +
               kWritingSuffix;
        fd = guard.Create(part, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd < 0 && (errno != EEXIST || tries >= 100))
            throw EInOutError(SaveError(part, errno));
    }
    // Held while the part is written: a run looking for what stopped runs left passes it by.
    ::flock(fd, LOCK_EX);
    QFile file;
    file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    if (!CopyStream(stream, file) || !file.flush() || ::fsync(fd) != 0) {
        const QString reason = file.errorString();
        file.close();
        QFile::remove(part);
        throw EInOutError(Utf8("メールを保存できません。(%1: %2)").arg(part, reason));
    }
    // Whole and synced: from here on the message may be recorded.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(mail.Path).constData()) != 0) {
        const int error = errno;
        file.close();
        QFile::remove(part);
        throw EInOutError(SaveError(mail.Path, error));
    }
    guard.Release();
    file.close();
    SyncDir(dir);
    return mail;
}

std::vector<TReceivedMail> TSaveMail::FindUnpublished(const QString& dir, const QString& accountKey) {
    std::vector<TReceivedMail> found;
    const QString base = Base(dir);
    DIR* listing = ::opendir(QFile::encodeName(base).constData());
    if (!listing)
        return found;
    const QString account = AccountHash(accountKey) + QLatin1Char('-');
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name.startsWith(kWritingPrefix) && name.endsWith(kWritingSuffix)) {
            // A part whose writer is gone was never recorded: its message is still on the server.
            const QByteArray path = QFile::encodeName(base + name);
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                    ::unlink(path.constData());
                ::close(fd);
            }
            continue;
        }
        if (!name.startsWith(kSavedPrefix) || !name.endsWith(kSavedSuffix))
            continue;
        const QString rest =
            name.mid(kSavedPrefix.size(), name.size() - kSavedPrefix.size() - kSavedSuffix.size());
        if (!rest.startsWith(account))
            continue;
        const qsizetype dash = rest.indexOf(u'-', account.size());
        if (dash < 0 || dash + 1 >= rest.size())
            continue;
        TReceivedMail mail;
        mail.Path = base + name;
        bool ok = false;
        const QString size = rest.mid(account.size(), dash - account.size());
        mail.Size = size == QStringLiteral("n") ? -1 : size.toLongLong(&ok);
        if (size != QStringLiteral("n") && !ok)
            continue;
        const QString uidl = rest.mid(dash + 1);
        if (uidl.startsWith(QLatin1Char('#')))
            mail.UidlHash = uidl.mid(1);
        else
            mail.Uidl = Platform::DecodeServerBytes(QByteArray::fromPercentEncoding(uidl.toLatin1()));
        found.push_back(mail);
    }
    ::closedir(listing);
    // In the order they were written, as far as names tell.
    std::sort(found.begin(), found.end(), [](const TReceivedMail& a, const TReceivedMail& b) {
        const QFileInfo fa(a.Path), fb(b.Path);
        return fa.lastModified() != fb.lastModified() ? fa.lastModified() < fb.lastModified()
                                                      : a.Path < b.Path;
    });
    return found;
}

void TSaveMail::SyncDir(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError(SaveError(dir, errno));
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; there is nothing more to make durable then.
    if (result != 0 && error != EINVAL && error != EROFS && error != ENOTSUP)
        throw EInOutError(SaveError(dir, error));
}

bool TReceivedMail::IsOf(const QString& uidl) const {
    return Uidl.isEmpty() ? Sha1Hex(uidl) == UidlHash : Uidl == uidl;
}

QString TReceivedMail::Publish(TDateTime time) const {
    const QString dir = QFileInfo(Path).path();
    const QString stamp = time.ToQDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    for (int counter = 1; counter <= 99999; ++counter) {
        const QString target = Base(dir) + stamp + QString::asprintf("%4.4d.eml", counter);
        const int error = MoveNoReplace(Path, target);
        if (error == 0)
            return target;
        if (error != EEXIST)
            throw EInOutError(SaveError(target, error));
    }
    throw EInOutError(
        Utf8("メールを保存できません。同じ時刻のファイル名がすべて使用されています。(%1)").arg(dir));
}
