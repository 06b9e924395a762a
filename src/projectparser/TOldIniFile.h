#pragma once
// The two INI readers older releases kept their projects with, read-only. Neither fails: a missing
// section or key gives its default.
//
// Profile: as the system's private-profile lookup reads a file: blanks around section names, keys
// and values dropped, a value in matching quotes loses them, values cut after 2047 characters; ANSI
// text only.
// OlderMemIni: as the old in-memory INI object read one: nothing trimmed, so "KEY = 1" is no line of
// the key "KEY"; empty lines and lines starting with ";" skipped; a byte-order mark honoured.
//
// Both compare section and key names without regard to case, and of two equal keys the first counts.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class TOldIniFile {
public:
    enum class Flavour { Profile, OlderMemIni };

    TOldIniFile(const QByteArray& bytes, Flavour flavour);

    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    // An integer as the current reader takes it; any other text gives the default.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // True when the integer is not 0; no integer gives the default.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool SectionExists(const QString& section) const;
    // The key names of a section, lower-cased, in no particular order.
    QStringList ReadSection(const QString& section) const;

private:
    void Add(const QString& section, const QString& key, const QString& value);

    // lower-cased section name -> lower-cased key -> value
    QHash<QString, QHash<QString, QString>> sections_;
};
