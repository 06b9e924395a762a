#pragma once
// INI documents as the programs keep settings, projects and job files.
//
// TMemIniFile reads the whole file into memory and writes it back whole (atomically) on UpdateFile.
// TIniFile writes each value through to the file at once, leaving the rest of the file as it was.
// Section and key names match without regard to case; their order, comments and blank lines are kept.
// A file is read as UTF-8 or UTF-16 when it starts with that byte-order mark, otherwise in the ANSI
// code page; it is written back the same way, except that an ANSI file holding a text the code page
// cannot represent is written as UTF-8 with a byte-order mark, so that nothing is lost.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TMemIniFile {
public:
    enum class Encoding { Ansi, Utf8, Utf16LE, Utf16BE };
    // Settings and project files are small; anything far larger is not one of ours and reads as empty.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    // A missing, unreadable or damaged file reads as an empty document.
    explicit TMemIniFile(const QString& fileName = QString());
    virtual ~TMemIniFile() = default;

    const QString& FileName() const { return fileName_; }
    void Rename(const QString& fileName, bool reload);

    QString ReadString(const QString& section, const QString& ident, const QString& def = QString()) const;
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    double ReadFloat(const QString& section, const QString& ident, double def) const;

    virtual void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value);
    void WriteFloat(const QString& section, const QString& ident, double value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;        // key names, in order
    QStringList ReadSectionValues(const QString& section) const;  // "key=value", in order
    virtual void EraseSection(const QString& section);
    virtual void DeleteKey(const QString& section, const QString& ident);
    void Clear();

    // The document as text lines, and replacing it from text lines.
    QStringList GetStrings() const;
    void SetStrings(const QStringList& lines);

    Encoding FileEncoding() const { return encoding_; }
    void SetFileEncoding(Encoding e) { encoding_ = e; }

    // Writes the document to its file, through a temporary file and a rename. Raises
    // EIniFileException when the file cannot be written.
    void UpdateFile() const;

    // Decodes the bytes of an INI file as the reader does; *encoding (when given) gets what was found.
    static QString DecodeBytes(const QByteArray& bytes, Encoding* encoding = nullptr);
    // An integer as ReadInteger takes it: decimal with an optional sign, or hexadecimal after "0x" or
    // "$", blanks around it ignored. False (and *out untouched) for anything else.
    static bool ParseInteger(const QString& text, int* out);

private:
    struct Entry {
        QString key;   // empty for a line that holds no key (comment, blank)
        QString value; // for a keyless line: the line itself
        bool isKey = true;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };

    Section* FindSection(const QString& name);
    const Section* FindSection(const QString& name) const;
    Section& AddSection(const QString& name);
    void Reindex();
    void Load();

    QString fileName_;
    Encoding encoding_ = Encoding::Ansi;
    QList<QString> leading_; // lines before the first section
    QList<Section> sections_;
    QHash<QString, qsizetype> index_; // lower-cased section name -> position in sections_
};

// Writes through to the file key by key, like the system's private-profile functions.
class TIniFile : public TMemIniFile {
public:
    explicit TIniFile(const QString& fileName);
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;

private:
    void Reload();
};
