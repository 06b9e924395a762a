#include "IniFile.h"

#include "AnsiCodec.h"
#include "Exceptions.h"

#include <QFile>
#include <QSaveFile>

namespace {
QString Key(const QString& s) { return s.trimmed().toLower(); }

bool SameName(const QString& a, const QString& b) { return a.compare(b.trimmed(), Qt::CaseInsensitive) == 0; }
} // namespace

TMemIniFile::TMemIniFile(const QString& fileName) : fileName_(fileName) { Load(); }

bool TMemIniFile::ParseInteger(const QString& text, int* out) {
    const QString s = text.trimmed();
    bool ok = false;
    int v = 0;
    if (s.startsWith(u'$'))
        v = s.mid(1).toInt(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toInt(&ok, 16);
    else
        v = s.toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

void TMemIniFile::Rename(const QString& fileName, bool reload) {
    fileName_ = fileName;
    if (reload)
        Load();
}

QString TMemIniFile::DecodeBytes(const QByteArray& bytes, Encoding* encoding) {
    Encoding e = Encoding::Ansi;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        e = Encoding::Utf8;
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        e = Encoding::Utf16LE;
        const QByteArray body = bytes.mid(2);
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        e = Encoding::Utf16BE;
        QByteArray body = bytes.mid(2);
        for (qsizetype i = 0; i + 1 < body.size(); i += 2)
            std::swap(body[i], body[i + 1]);
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    } else {
        text = Platform::AnsiToUnicode(bytes);
    }
    if (encoding)
        *encoding = e;
    return text;
}

void TMemIniFile::Load() {
    Clear();
    encoding_ = Encoding::Ansi;
    if (fileName_.isEmpty())
        return;
    QFile f(fileName_);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return;
    const QString text = DecodeBytes(f.readAll(), &encoding_);
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    SetStrings(lines);
}

void TMemIniFile::Clear() {
    leading_.clear();
    sections_.clear();
    index_.clear();
}

void TMemIniFile::SetStrings(const QStringList& lines) {
    Clear();
    Section* current = nullptr;
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            const QString name = t.mid(1, t.size() - 2).trimmed();
            current = FindSection(name);
            if (!current)
                current = &AddSection(name);
            continue;
        }
        const qsizetype eq = t.indexOf(u'=');
        const bool isKey = eq > 0 && !t.startsWith(u';');
        if (!current) {
            leading_.append(line);
            continue;
        }
        Entry e;
        e.isKey = isKey;
        if (isKey) {
            e.key = t.left(eq).trimmed();
            e.value = t.mid(eq + 1);
        } else {
            e.value = line;
        }
        current->entries.append(e);
    }
}

QStringList TMemIniFile::GetStrings() const {
    QStringList out = leading_;
    for (const Section& s : sections_) {
        out.append(u'[' + s.name + u']');
        for (const Entry& e : s.entries)
            out.append(e.isKey ? e.key + u'=' + e.value : e.value);
    }
    return out;
}

TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) {
    auto it = index_.constFind(Key(name));
    return it == index_.constEnd() ? nullptr : &sections_[*it];
}

const TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) const {
    auto it = index_.constFind(Key(name));
    return it == index_.constEnd() ? nullptr : &sections_[*it];
}

TMemIniFile::Section& TMemIniFile::AddSection(const QString& name) {
    sections_.append(Section{name.trimmed(), {}});
    index_.insert(Key(name), sections_.size() - 1);
    return sections_.last();
}

void TMemIniFile::Reindex() {
    index_.clear();
    for (qsizetype i = 0; i < sections_.size(); ++i)
        index_.insert(Key(sections_[i].name), i);
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    if (const Section* s = FindSection(section)) {
        for (const Entry& e : s->entries)
            if (e.isKey && SameName(e.key, ident))
                return e.value;
    }
    return def;
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    int v = def;
    return ParseInteger(ReadString(section, ident), &v) ? v : def;
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TMemIniFile::ReadFloat(const QString& section, const QString& ident, double def) const {
    bool ok = false;
    const double v = ReadString(section, ident).trimmed().toDouble(&ok);
    return ok ? v : def;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    Section* s = FindSection(section);
    if (!s)
        s = &AddSection(section);
    for (Entry& e : s->entries) {
        if (e.isKey && SameName(e.key, ident)) {
            e.value = value;
            return;
        }
    }
    // Keep trailing blank lines of the section after the new key.
    qsizetype at = s->entries.size();
    while (at > 0 && !s->entries[at - 1].isKey && s->entries[at - 1].value.trimmed().isEmpty())
        --at;
    s->entries.insert(at, Entry{ident.trimmed(), value, true});
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::WriteFloat(const QString& section, const QString& ident, double value) {
    WriteString(section, ident, QString::number(value, 'g', 17));
}

bool TMemIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
    if (const Section* s = FindSection(section)) {
        for (const Entry& e : s->entries)
            if (e.isKey && SameName(e.key, ident))
                return true;
    }
    return false;
}

QStringList TMemIniFile::ReadSections() const {
    QStringList out;
    for (const Section& s : sections_)
        out.append(s.name);
    return out;
}

QStringList TMemIniFile::ReadSection(const QString& section) const {
    QStringList out;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries)
            if (e.isKey)
                out.append(e.key);
    return out;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const {
    QStringList out;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries)
            if (e.isKey)
                out.append(e.key + u'=' + e.value);
    return out;
}

void TMemIniFile::EraseSection(const QString& section) {
    auto it = index_.constFind(Key(section));
    if (it == index_.constEnd())
        return;
    sections_.removeAt(*it);
    Reindex();
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
    if (Section* s = FindSection(section))
        s->entries.removeIf([&](const Entry& e) { return e.isKey && SameName(e.key, ident); });
}

void TMemIniFile::UpdateFile() const {
    const QString text = GetStrings().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QByteArray bytes;
    Encoding e = encoding_;
    if (e == Encoding::Ansi) {
        bool lossless = true;
        bytes = Platform::UnicodeToAnsi(text, &lossless);
        if (!lossless)
            e = Encoding::Utf8;
    }
    switch (e) {
    case Encoding::Ansi:
        break;
    case Encoding::Utf8:
        bytes = "\xEF\xBB\xBF" + text.toUtf8();
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        bytes = e == Encoding::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : text) {
            const char16_t u = c.unicode();
            const char lo = char(u & 0xFF), hi = char(u >> 8);
            bytes.append(e == Encoding::Utf16LE ? lo : hi);
            bytes.append(e == Encoding::Utf16LE ? hi : lo);
        }
        break;
    }
    }
    QSaveFile f(fileName_);
    if (fileName_.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EIniFileException(QStringLiteral("%1 に書き込めません。").arg(fileName_));
}

TIniFile::TIniFile(const QString& fileName) : TMemIniFile(fileName) {}

void TIniFile::Reload() { Rename(FileName(), true); }

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    // Another writer may have changed the file since we read it: start from what is there now.
    Reload();
    TMemIniFile::WriteString(section, ident, value);
    UpdateFile();
}

void TIniFile::EraseSection(const QString& section) {
    Reload();
    TMemIniFile::EraseSection(section);
    UpdateFile();
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
    Reload();
    TMemIniFile::DeleteKey(section, ident);
    UpdateFile();
}
