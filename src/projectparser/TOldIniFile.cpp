/*
 * Parses a whole INI text once, in the constructor, and then answers lookups from a sorted index.
 * Each key and value is packed into text_, and an Entry keeps offsets into it, so entries mean
 * nothing without that buffer. Find does a binary search by section number and key hash;
 * ReadString builds on it, ReadInteger on ReadString and ReadBool on ReadInteger. The flavour
 * matters only while parsing.
 */
#include "TOldIniFile.h"

#include "AnsiCodec.h"
#include "IniFile.h"
#include "IniLines.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

// The buffer the old release read profile values into held 2048 characters with the final zero.
constexpr qsizetype kProfileValueMax = 2047;

// Removes one pair at most, and only if both ends match: a lone quote or "abc' stays as it is.
QStringView StripQuotes(QStringView value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        return value.sliced(1, value.size() - 2);
    return value;
}

} // namespace

TOldIniFile::TOldIniFile(const QByteArray& bytes, Flavour flavour, const QString& fileName) {
    const bool profile = flavour == Flavour::Profile;
    // Checked before decoding, so an oversized file is never converted.
    if (bytes.size() > TMemIniFile::kMaxFileBytes)
        TMemIniFile::RaiseLimit(fileName, TMemIniFile::Limit::FileSize);
    QString text = profile ? Platform::AnsiToUnicode(bytes) : TMemIniFile::DecodeBytes(bytes);
    // Keys and values are moved to the front of the text they came in, so nothing is held twice.
    QChar* buffer = text.data();
    // Never overtakes the line being read, since a key and value take less room than the line with
    // its "=". Only text already parsed is overwritten.
    qsizetype written = 0;
    auto keep = [&](QStringView piece) {
        // Source and target can overlap when a piece moves by less than its own length, so memcpy
        // would not do.
        std::memmove(static_cast<void*>(buffer + written), piece.data(),
                     size_t(piece.size()) * sizeof(QChar));
        written += piece.size();
    };
    // No section yet; entries before the first header are dropped.
    qint32 section = -1;
    Platform::ForEachIniLine(QStringView(text), [&](QStringView raw) {
        const QStringView line = profile ? TMemIniFile::TrimBlanks(raw) : raw;
        if (line.isEmpty() || (!profile && line.startsWith(u';')))
            return;
        if (line.startsWith(u'[')) {
            // For "[A] x", Profile stops at the first "]" and opens A; OlderMemIni wants "]" at
            // the very end, so the line is no header and goes on to the "=" test.
            const qsizetype close =
                profile ? line.indexOf(u']') : (line.endsWith(u']') ? line.size() - 1 : -1);
            if (close > 0) {
                QStringView name = line.sliced(1, close - 1);
                if (profile)
                    name = TMemIniFile::TrimBlanks(name);
                const QString lower = name.toString().toLower();
                // A repeated header finds its earlier number again, so its keys join the first
                // block.
                auto it = sections_.constFind(lower);
                if (it == sections_.constEnd()) {
                    if (sections_.size() >= TMemIniFile::kMaxSections)
                        TMemIniFile::RaiseLimit(fileName, TMemIniFile::Limit::Sections);
                    it = sections_.insert(lower, qint32(sections_.size()));
                }
                section = *it;
                return;
            }
        }
        // The first "=" splits: "a=b=c" is key "a" with value "b=c".
        const qsizetype eq = line.indexOf(u'=');
        if (section < 0 || eq < 0)
            return;
        if (qsizetype(entries_.size()) >= TMemIniFile::kMaxLines)
            TMemIniFile::RaiseLimit(fileName, TMemIniFile::Limit::Lines);
        const QStringView key = profile ? TMemIniFile::TrimBlanks(line.first(eq)) : line.first(eq);
        // Quotes go before the cut, so they do not count towards the 2047 characters.
        const QStringView value =
            profile ? StripQuotes(TMemIniFile::TrimBlanks(line.sliced(eq + 1))).left(kProfileValueMax)
                    : line.sliced(eq + 1);
        // Built before the moves below, while key still views its own text and written is where it
        // will start.
        Entry e{section, TMemIniFile::NameHash(key), qint32(entries_.size()), qint32(key.size()),
                written, qint32(value.size())};
        keep(key);
        keep(value);
        entries_.push_back(e);
    });
    text.truncate(written);
    text.squeeze();
    text_ = std::move(text);
    // std::sort is not stable, so the file order has to be part of the comparison to keep the
    // first of equal keys in front.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.section, a.hash, a.order) < std::tie(b.section, b.hash, b.order);
    });
}

QStringView TOldIniFile::KeyOf(const Entry& e) const {
    return QStringView(text_).sliced(e.start, e.keyLength);
}

const TOldIniFile::Entry* TOldIniFile::Find(const QString& section, const QString& key) const {
    const auto s = sections_.constFind(section.toLower());
    if (s == sections_.constEnd())
        return nullptr;
    const uint32_t hash = TMemIniFile::NameHash(key);
    // Compares without the order, so it lands on the earliest entry with this section and hash.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), std::make_pair(*s, hash),
                               [](const Entry& e, const std::pair<qint32, uint32_t>& k) {
                                   return std::tie(e.section, e.hash) < std::tie(k.first, k.second);
                               });
    // Different keys can share a hash, so the names are compared until the section or hash
    // changes.
    for (; it != entries_.end() && it->section == *s && it->hash == hash; ++it)
        if (KeyOf(*it).compare(key, Qt::CaseInsensitive) == 0)
            return &*it;
    return nullptr;
}

QString TOldIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const Entry* e = Find(section, key);
    // The value starts where the key ends. A key with an empty value gives an empty string, not
    // def.
    return e ? QStringView(text_).sliced(e->start + e->keyLength, e->valueLength).toString() : def;
}

int TOldIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    int value = def;
    return TMemIniFile::ParseInteger(ReadString(section, key), &value) ? value : def;
}

bool TOldIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// True for a header without keys too, where ReadSection returns an empty list as for an unknown
// section.
bool TOldIniFile::SectionExists(const QString& section) const {
    return sections_.contains(section.toLower());
}

QStringList TOldIniFile::ReadSection(const QString& section) const {
    const auto s = sections_.constFind(section.toLower());
    if (s == sections_.constEnd())
        return {};
    QSet<QString> keys;
    // Goes through all entries, so callers should ask once per section and keep the result.
    for (const Entry& e : entries_)
        if (e.section == *s)
            keys.insert(KeyOf(e).toString().toLower());
    return QStringList(keys.cbegin(), keys.cend());
}
