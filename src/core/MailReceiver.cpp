#include "MailReceiver.h"

#include "Exceptions.h"
#include "FileOps.h"
#include "FileUtils.h"
#include "Interrupt.h"
#include "PrivateFiles.h"
#include "StringList.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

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
// would end a UIDL) is written percent-encoded: the key behind a "%", the UIDLs one by one.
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
    return std::any_of(list.begin(), list.end(), HasControl);
}

QString Escape(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString Unescape(const QString& text) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1()));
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
    store_.Assign(other.store_);
}

TUidl& TUidl::operator=(const TUidl& other) {
    store_.Assign(other.store_);
    return *this;
}

void TUidl::Init() {
    store_.Items().clear();
}

QStringList* TUidl::GetUidl(const QString& pop3Name) {
    return store_.Find(pop3Name);
}

void TUidl::Add(const QString& pop3Name, const QString& uidl) {
    store_.Items()[pop3Name].append(uidl);
}

void TUidl::Compact(const QStringList& pop3Names) {
    auto& items = store_.Items();
    for (auto it = items.begin(); it != items.end();) {
        if (pop3Names.contains(it->first, Qt::CaseInsensitive))
            ++it;
        else
            it = items.erase(it);
    }
}

void TUidl::LoadFromIni(const TMemIniFile& ini, const QString& section) {
    Init();
    for (const QString& name : ini.ReadSection(section)) {
        const QString value = ini.ReadString(section, name);
        if (!name.startsWith(kEscaped)) {
            SetUidl(name, Platform::SplitCommaText(value));
            continue;
        }
        QStringList list;
        if (!value.isEmpty())
            for (const QString& item : value.split(u','))
                list.append(Unescape(item));
        SetUidl(Unescape(name.mid(1)), list);
    }
}

void TUidl::SaveToIni(TMemIniFile& ini, const QString& section) const {
    ini.EraseSection(section);
    for (const auto& [key, list] : store_.Items()) {
        if (!NeedsEscape(key, list)) {
            ini.WriteString(section, key, Platform::CommaText(list));
            continue;
        }
        // Percent-encoding leaves no comma, quote or blank inside an item.
        QStringList items;
        for (const QString& item : list)
            items.append(Escape(item));
        ini.WriteString(section, kEscaped + Escape(key), items.join(u','));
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
