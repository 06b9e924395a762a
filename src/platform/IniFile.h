#pragma once
// INI documents as the programs keep settings, projects and job files.
//
// TMemIniFile reads the whole file into memory and writes it back whole (atomically) on UpdateFile.
// TIniFile writes each value through to the file at once, leaving the rest of the file as it was.
// Section and key names match without regard to case; their order and comments are kept, and a run
// of blank lines is kept as one. Blanks (TrimBlanks) around section names, keys and values are
// dropped when the file is read, so a value read from a file never begins or ends with one.
// A file is read as UTF-8 or UTF-16 when it starts with that byte-order mark; without one, as UTF-8
// when it is valid UTF-8 and not plain ASCII, otherwise in the ANSI code page. It is written back the
// same way, except that an ANSI file holding a text the code page cannot represent is written as
// UTF-8 with a byte-order mark, so that nothing is lost. Values never hold line breaks.
//
// Lines end as IniLines.h says. A document holds its lines in one text, a few bytes of bookkeeping
// a line; blank lines cost nothing. A file larger than our own files ever get, or with more sections
// or lines than they ever hold, is refused with EIniFileException naming the file. A lookup may
// build a section's index, so one document is read from one thread at a time.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <utility>
#include <vector>

class TMemIniFile {
public:
    enum class Encoding { Ansi, Utf8, Utf8NoBom, Utf16LE, Utf16BE };
    // Settings and project files are small; anything far larger is not one of ours.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
    // A project of the most parameters the program allows has about 16,400 sections and 400,000
    // keys; the limits leave room for hand-made files and refuse what is only damage.
    static constexpr qsizetype kMaxSections = 65536;
    static constexpr qsizetype kMaxLines = 1000000; // lines that are not blank

    // A missing or unreadable file reads as an empty document. Raises EIniFileException, naming the
    // file, when it is past the limits above.
    explicit TMemIniFile(const QString& fileName = QString());
    virtual ~TMemIniFile() = default;

    const QString& FileName() const { return fileName_; }
    // With reload, reads the new file as the constructor does (and raises as it does).
    void Rename(const QString& fileName, bool reload);

    QString ReadString(const QString& section, const QString& ident, const QString& def = QString()) const;
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    bool ReadBool(const QString& section, const QString& ident, bool def) const;
    double ReadFloat(const QString& section, const QString& ident, double def) const;

    // Raises EIniFileException when the section, key or value holds a line break.
    virtual void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value);
    void WriteFloat(const QString& section, const QString& ident, double value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const;       // key names, in order
    QStringList ReadSectionValues(const QString& section) const; // "key=value", in order
    virtual void EraseSection(const QString& section);
    virtual void DeleteKey(const QString& section, const QString& ident);
    void Clear();

    // The document as text lines, and replacing it from text lines or from a text, which are split
    // into lines by the one rule of IniLines.h. SetStrings and SetText raise EIniFileException,
    // naming FileName() (set it with Rename(path, false) first), past the limits.
    QStringList GetStrings() const;
    void SetStrings(const QStringList& lines);
    void SetText(QString text);

    Encoding FileEncoding() const { return encoding_; }
    void SetFileEncoding(Encoding e) { encoding_ = e; }

    // Writes the document to its file, through a temporary file and a rename; a write that fails
    // leaves the file as it was. Raises EIniFileException, with the system's reason, when it fails.
    void UpdateFile() const;

    // A CR or LF, which no INI value can hold.
    static bool HasLineBreak(const QString& text);

    // The text without the blanks the reader drops around names and values: characters up to U+0020
    // at either end. Wider spaces, such as the ideographic one, are text.
    static QStringView TrimBlanks(QStringView text);

    // Decodes the bytes of an INI file as the reader does; *encoding (when given) gets what was found.
    static QString DecodeBytes(const QByteArray& bytes, Encoding* encoding = nullptr);
    // An integer as ReadInteger takes it: decimal with an optional sign, or hexadecimal after "0x" or
    // "$", blanks around it ignored. False (and *out untouched) for anything else.
    static bool ParseInteger(const QString& text, int* out);
    // A hash of a name that equal names without regard to case share.
    static uint32_t NameHash(QStringView name);
    // Raises EIniFileException for a file past one of the limits above, naming the file.
    enum class Limit { FileSize, Sections, Lines };
    [[noreturn]] static void RaiseLimit(const QString& fileName, Limit limit);

private:
    // One line of the document in text_: a key line is held as "key=value" with eq the length of the
    // key; any other line as it was, with eq -1. A start of -1 stands for a blank line.
    struct Line {
        qsizetype start = -1;
        qint32 length = 0;
        qint32 eq = -1;
    };
    struct Section {
        QString name;
        QList<Line> lines;
        // Sections of many keys are searched through (hash of the key, line) pairs, sorted; lines
        // from `indexed` on are not in it yet.
        mutable std::vector<std::pair<uint32_t, qint32>> keys;
        mutable qsizetype indexed = 0;
    };

    QStringView KeyOf(const Line& line) const;
    QStringView ValueOf(const Line& line) const;
    QString LineText(const Line& line) const;
    qsizetype FindKey(const Section& section, QStringView ident) const;
    static void ResetKeys(const Section& section);
    Section* FindSection(const QString& name);
    const Section* FindSection(const QString& name) const;
    Section& AddSection(const QString& name);
    Line StoreKeyLine(QStringView key, QStringView value);
    void Forget(const Line& line);
    void Reindex();
    void Load();
    [[noreturn]] void Refuse(Limit limit);
    void AppendText(QString& out) const;

    QString fileName_;
    Encoding encoding_ = Encoding::Ansi;
    QString text_;          // the text of every line, one after the other
    qsizetype garbage_ = 0; // characters of text_ no line uses any more
    qsizetype lineCount_ = 0;
    Section leading_; // lines before the first section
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
