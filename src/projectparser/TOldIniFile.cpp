#include "TOldIniFile.h"

#include "AnsiCodec.h"
#include "IniFile.h"

namespace {

// The buffer the old release read profile values into held 2048 characters with the final zero.
constexpr qsizetype kProfileValueMax = 2047;

QStringList SplitLines(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text.split(u'\n');
}

QString StripQuotes(const QString& value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

TOldIniFile::TOldIniFile(const QByteArray& bytes, Flavour flavour) {
    const bool profile = flavour == Flavour::Profile;
    const QString text = profile ? Platform::AnsiToUnicode(bytes) : TMemIniFile::DecodeBytes(bytes);
    QString section;
    bool inSection = false;
    for (const QString& raw : SplitLines(text)) {
        const QString line = profile ? raw.trimmed() : raw;
        if (line.isEmpty() || (!profile && line.startsWith(u';')))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close =
                profile ? line.indexOf(u']') : (line.endsWith(u']') ? line.size() - 1 : -1);
            if (close > 0) {
                section = line.mid(1, close - 1);
                if (profile)
                    section = section.trimmed();
                inSection = true;
                sections_[section.toLower()];
                continue;
            }
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSection || eq < 0)
            continue;
        if (profile)
            Add(section, line.left(eq).trimmed(),
                StripQuotes(line.mid(eq + 1).trimmed()).left(kProfileValueMax));
        else
            Add(section, line.left(eq), line.mid(eq + 1));
    }
}

void TOldIniFile::Add(const QString& section, const QString& key, const QString& value) {
    auto& keys = sections_[section.toLower()];
    const QString name = key.toLower();
    if (!keys.contains(name))
        keys.insert(name, value);
}

QString TOldIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const auto s = sections_.constFind(section.toLower());
    if (s == sections_.constEnd())
        return def;
    const auto v = s->constFind(key.toLower());
    return v == s->constEnd() ? def : *v;
}

int TOldIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    int value = def;
    return TMemIniFile::ParseInteger(ReadString(section, key), &value) ? value : def;
}

bool TOldIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TOldIniFile::SectionExists(const QString& section) const {
    return sections_.contains(section.toLower());
}

QStringList TOldIniFile::ReadSection(const QString& section) const {
    const auto s = sections_.constFind(section.toLower());
    return s == sections_.constEnd() ? QStringList() : QStringList(s->keyBegin(), s->keyEnd());
}
