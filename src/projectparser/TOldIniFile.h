#pragma once
// The two INI readers older releases kept their projects with, read-only. Neither fails on what a
// file holds: a missing section or key gives its default.
//
// Profile: as the system's private-profile lookup reads a file: blanks around section names, keys
// and values dropped, a value in matching quotes loses them, values cut after 2047 characters; ANSI
// text only.
// OlderMemIni: as the old in-memory INI object read one: nothing trimmed, so "KEY = 1" is no line of
// the key "KEY"; empty lines and lines starting with ";" skipped; a byte-order mark honoured.
//
// Both compare section and key names without regard to case, and of two equal keys the first counts.
// Lines end as in every INI text we read (IniLines.h). A file past the limits of
// TMemIniFile is refused in the same way, naming the file.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TOldIniFile {
public:
    enum class Flavour { Profile, OlderMemIni };

    // fileName names the file in the message of a refusal.
    TOldIniFile(const QByteArray& bytes, Flavour flavour, const QString& fileName);

    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    // An integer as the current reader takes it; any other text gives the default.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // True when the integer is not 0; no integer gives the default.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool SectionExists(const QString& section) const;
    // The key names of a section, lower-cased, each once, in no particular order.
    QStringList ReadSection(const QString& section) const;

private:
    // A key and its value, one after the other in text_. Entries are sorted by section, then by the
    // key's hash, then by their order in the file, so the first of equal keys is found first.
    struct Entry {
        qint32 section;
        uint32_t hash;
        qint32 order;
        qint32 keyLength;
        qsizetype start;
        qint32 valueLength;
    };
    const Entry* Find(const QString& section, const QString& key) const;
    QStringView KeyOf(const Entry& e) const;

    QString text_;
    std::vector<Entry> entries_;
    QHash<QString, qint32> sections_; // lower-cased section name -> its number
};
