/*
 * Keeps an INI document in memory as one text buffer plus sections of lines that hold offsets into
 * it. Loading decodes the bytes, and SetText sorts the lines into sections; lookups go through a
 * map of section names and, in long sections, a hash index of keys. A changed value is appended to
 * the buffer and its old text counted as garbage until StoreKeyLine compacts it. TMemIniFile keeps
 * changes in memory until UpdateFile, while TIniFile reloads the file before each change and saves
 * right after it.
 */
#include "IniFile.h"

#include "AnsiCodec.h"
#include "Exceptions.h"
#include "FileOps.h"
#include "IniLines.h"
#include "SafeFile.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
// The form under which index_ holds a section: " Main " and "MAIN" both become "main". Every
// insert and lookup in index_ must go through it, or a section is not found again.
QString Key(const QString& s) {
    return TMemIniFile::TrimBlanks(s).toString().toLower();
}

bool SameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsAscii(QByteArrayView bytes) {
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
}

// The bytes as UTF-8; false when they are not valid UTF-8.
bool DecodeUtf8(QByteArrayView bytes, QString* text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *text = decoder.decode(bytes);
    return !decoder.hasError();
}

// An odd last byte is dropped: 5 bytes give 2 characters. Little-endian 41 00 becomes 0x00 << 8 |
// 0x41, the letter A.
QString Utf16(QByteArrayView body, bool bigEndian) {
    QString text(body.size() / 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i + 1 < body.size(); i += 2) {
        const uchar a = uchar(body[i]), b = uchar(body[i + 1]);
        out[i / 2] = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
    return text;
}

// Sections this small are searched line by line.
constexpr qsizetype kLinearSearch = 32;
} // namespace

TMemIniFile::TMemIniFile(const QString& fileName) : fileName_(fileName) {
    Load();
}

// "$1F" and "0x1F" give 31, as does "31". A number outside int, such as "$FFFFFFFF", fails, and
// *out is written only on success.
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

// Two names that SameName takes as equal must hash alike, or the index in FindKey would miss a
// key. Hence the case folding, with surrogate pairs joined first so that letters outside the basic
// plane fold too.
uint32_t TMemIniFile::NameHash(QStringView name) {
    uint32_t h = 2166136261u;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        h = (h ^ uint32_t(QChar::toCaseFolded(c))) * 16777619u;
    }
    return h;
}

QStringView TMemIniFile::TrimBlanks(QStringView text) {
    return Platform::TrimIniBlanks(text);
}

void TMemIniFile::Rename(const QString& fileName, bool reload) {
    fileName_ = fileName;
    if (reload)
        Load();
}

// Byte-order marks are tried first. Plain ASCII counts as Ansi, not Utf8NoBom, so other characters
// added later are saved in the code page as long as it can hold them.
QString TMemIniFile::DecodeBytes(const QByteArray& bytes, Encoding* encoding) {
    Encoding e = Encoding::Ansi;
    QString text;
    const QByteArrayView view(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        e = Encoding::Utf8;
        text = QString::fromUtf8(view.sliced(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        e = Encoding::Utf16LE;
        text = Utf16(view.sliced(2), false);
    } else if (bytes.startsWith("\xFE\xFF")) {
        e = Encoding::Utf16BE;
        text = Utf16(view.sliced(2), true);
    } else if (!IsAscii(view) && DecodeUtf8(view, &text)) {
        // Saved by an editor that writes UTF-8 without a mark; code-page text is hardly ever valid UTF-8.
        e = Encoding::Utf8NoBom;
    } else {
        text = Platform::AnsiToUnicode(bytes);
    }
    if (encoding)
        *encoding = e;
    return text;
}

void TMemIniFile::RaiseLimit(const QString& fileName, Limit limit) {
    const QString name = fileName.isEmpty() ? QStringLiteral("設定ファイル") : fileName;
    QString what;
    switch (limit) {
    case Limit::FileSize:
        what = QStringLiteral("大きすぎる（%1 MB まで）").arg(kMaxFileBytes >> 20);
        break;
    case Limit::Sections:
        what = QStringLiteral("セクションが多すぎる（%1 個まで）").arg(kMaxSections);
        break;
    case Limit::Lines:
        what = QStringLiteral("行が多すぎる（空行を除いて %1 行まで）").arg(kMaxLines);
        break;
    }
    throw EIniFileException(QStringLiteral("%1 は%2ため、読み込めません。").arg(name, what));
}

void TMemIniFile::Refuse(Limit limit) {
    // Nothing of a refused file stays.
    Clear();
    RaiseLimit(fileName_, limit);
}

void TMemIniFile::Load() {
    // The old content goes before the file is opened, so a file that is missing or cannot be
    // opened leaves an empty document and raises no error.
    Clear();
    encoding_ = Encoding::Ansi;
    if (fileName_.isEmpty())
        return;
    QFile f(fileName_);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString text;
    {
        // At most one byte past the limit is read, which is enough to tell a file that is too
        // large. The block frees the raw bytes before the text is parsed.
        const QByteArray bytes = Platform::ReadBounded(f, kMaxFileBytes);
        if (bytes.size() > kMaxFileBytes)
            Refuse(Limit::FileSize);
        text = DecodeBytes(bytes, &encoding_);
    }
    SetText(std::move(text));
}

void TMemIniFile::Clear() {
    text_.clear();
    garbage_ = 0;
    lineCount_ = 0;
    leading_ = Section{};
    sections_.clear();
    index_.clear();
}

void TMemIniFile::SetStrings(const QStringList& lines) {
    // Every line ends with its break, so a last empty line stays a line.
    QString text;
    for (const QString& line : lines)
        text += line + u'\n';
    SetText(std::move(text));
}

void TMemIniFile::SetText(QString text) {
    Clear();
    // The lines are kept in the text they came in: each is moved to the front, over the blank lines
    // and blanks before it, so the document never needs more than the text it was read from.
    QChar* buffer = text.data();
    // Invariant: written never passes the start of the line being read, since a stored line is no
    // longer than its source. The callback can thus overwrite the buffer behind the reader;
    // memmove is needed because the two ranges may overlap.
    qsizetype written = 0;
    Section* current = &leading_;
    bool inSection = false;
    auto keep = [&](QStringView piece) {
        std::memmove(static_cast<void*>(buffer + written), piece.data(),
                     size_t(piece.size()) * sizeof(QChar));
        written += piece.size();
    };
    auto add = [&](const Line& line) {
        // Blank lines do not come through here, so they do not count towards kMaxLines.
        if (++lineCount_ > kMaxLines)
            Refuse(Limit::Lines);
        current->lines.append(line);
    };
    Platform::ForEachIniLine(QStringView(text), [&](QStringView line) {
        const Platform::IniLine parsed = Platform::ParseIniLine(line);
        if (parsed.kind == Platform::IniLine::Kind::Blank) {
            // A run of blank lines is kept as one.
            if (current->lines.isEmpty() || current->lines.last().start >= 0)
                current->lines.append(Line{});
            return;
        }
        if (parsed.kind == Platform::IniLine::Kind::Section) {
            const QString name = parsed.name.toString();
            // A section name that comes again continues the first section of that name, so both
            // blocks are merged and written back as one.
            current = FindSection(name);
            if (!current) {
                if (sections_.size() >= kMaxSections)
                    Refuse(Limit::Sections);
                current = &AddSection(name);
            }
            inSection = true;
            return;
        }
        Line stored;
        stored.start = written;
        // Name, "=" and value go one after another: name "a" and value "1" are stored as "a=1"
        // with eq 1 and length 3. Lines before the first section take the other branch and stay as
        // they are.
        if (inSection && parsed.kind == Platform::IniLine::Kind::Key) {
            keep(parsed.name);
            buffer[written++] = u'=';
            keep(parsed.value);
            stored.eq = qint32(parsed.name.size());
        } else {
            keep(line);
        }
        stored.length = qint32(written - stored.start);
        add(stored);
    });
    text.truncate(written);
    text.squeeze();
    text_ = std::move(text);
}

// Only for lines with eq >= 0. The view points into text_ and must not be used after text_
// changes.
QStringView TMemIniFile::KeyOf(const Line& line) const {
    return QStringView(text_).sliced(line.start, line.eq);
}

// For "a=12" at start 0, eq is 1 and length 4, so the value is the 2 characters from position 2.
QStringView TMemIniFile::ValueOf(const Line& line) const {
    return QStringView(text_).sliced(line.start + line.eq + 1, line.length - line.eq - 1);
}

QString TMemIniFile::LineText(const Line& line) const {
    return line.start < 0 ? QString() : QStringView(text_).sliced(line.start, line.length).toString();
}

void TMemIniFile::AppendText(QString& out) const {
    auto lines = [&](const Section& s) {
        for (const Line& line : s.lines) {
            if (line.start >= 0)
                out += QStringView(text_).sliced(line.start, line.length);
            out += QLatin1String("\r\n");
        }
    };
    lines(leading_);
    for (const Section& s : sections_) {
        out += u'[' + s.name + QLatin1String("]\r\n");
        lines(s);
    }
}

QStringList TMemIniFile::GetStrings() const {
    QStringList out;
    for (const Line& line : leading_.lines)
        out.append(LineText(line));
    for (const Section& s : sections_) {
        out.append(u'[' + s.name + u']');
        for (const Line& line : s.lines)
            out.append(LineText(line));
    }
    return out;
}

// The index holds line numbers, which shift when lines are removed; once emptied, it is rebuilt by
// the next FindKey on a long section.
void TMemIniFile::ResetKeys(const Section& section) {
    section.keys.clear();
    section.indexed = 0;
}

// Answers the number of the first line with the key, or -1. In a long section the index covers the
// first s.indexed lines and the rest are compared one by one. With 1000 lines indexed, up to 250
// added lines are scanned that way; one more makes the next lookup rebuild the index.
qsizetype TMemIniFile::FindKey(const Section& s, QStringView ident) const {
    ident = TrimBlanks(ident);
    const qsizetype n = s.lines.size();
    qsizetype from = 0;
    if (n > kLinearSearch) {
        // A key is looked up by name often, in sections of thousands of keys too: an index keeps
        // that from growing with the square of the section.
        if (n - s.indexed > std::max(kLinearSearch, s.indexed / 4)) {
            s.keys.clear();
            for (qsizetype i = 0; i < n; ++i)
                if (s.lines[i].eq >= 0)
                    s.keys.emplace_back(NameHash(KeyOf(s.lines[i])), qint32(i));
            std::sort(s.keys.begin(), s.keys.end());
            s.indexed = n;
        }
        const uint32_t h = NameHash(ident);
        // Equal keys sort by line, so the first line of a key is found first, as in a search from the top.
        for (auto it = std::lower_bound(s.keys.begin(), s.keys.end(), std::make_pair(h, INT_MIN));
             it != s.keys.end() && it->first == h; ++it)
            if (SameName(KeyOf(s.lines[it->second]), ident))
                return it->second;
        from = s.indexed;
    }
    for (qsizetype i = from; i < n; ++i)
        if (s.lines[i].eq >= 0 && SameName(KeyOf(s.lines[i]), ident))
            return i;
    return -1;
}

// The pointer leads into sections_, so it must be fetched again after a section is added or
// erased.
TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) {
    auto it = index_.constFind(Key(name));
    return it == index_.constEnd() ? nullptr : &sections_[*it];
}

const TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) const {
    auto it = index_.constFind(Key(name));
    return it == index_.constEnd() ? nullptr : &sections_[*it];
}

// The caller must have found no such section: a second one of the same name would take over the
// entry in index_ and hide the first. The name is trimmed but keeps its case.
TMemIniFile::Section& TMemIniFile::AddSection(const QString& name) {
    sections_.append(Section{TrimBlanks(name).toString(), {}, {}, 0});
    index_.insert(Key(name), sections_.size() - 1);
    return sections_.last();
}

void TMemIniFile::Reindex() {
    index_.clear();
    for (qsizetype i = 0; i < sections_.size(); ++i)
        index_.insert(Key(sections_[i].name), i);
}

// Only stores the text; the caller puts the returned line into its section. Neither key nor value
// may point into text_, which compacting replaces. A text of 10000 characters is compacted once
// more than 5000 of them are garbage, and each kept line gets its new start.
TMemIniFile::Line TMemIniFile::StoreKeyLine(QStringView key, QStringView value) {
    // Text that changed lines left behind goes once it is half of the whole.
    if (garbage_ > 4096 && garbage_ > text_.size() / 2) {
        QString compact;
        compact.reserve(text_.size() - garbage_ + key.size() + value.size() + 1);
        auto move = [&](Section& s) {
            for (Line& line : s.lines)
                if (line.start >= 0) {
                    const qsizetype start = compact.size();
                    compact += QStringView(text_).sliced(line.start, line.length);
                    line.start = start;
                }
        };
        move(leading_);
        for (Section& s : sections_)
            move(s);
        text_ = std::move(compact);
        garbage_ = 0;
    }
    Line line;
    line.start = text_.size();
    line.eq = qint32(key.size());
    text_ += key;
    text_ += u'=';
    text_ += value;
    line.length = qint32(text_.size() - line.start);
    return line;
}

// Only does the counting: the text stays in text_ until it is compacted, and the caller must drop
// or replace the line in its section. Blank lines own no text and were not counted.
void TMemIniFile::Forget(const Line& line) {
    if (line.start >= 0) {
        garbage_ += line.length;
        --lineCount_;
    }
}

// A key with an empty value answers the empty text; def is for a missing section or key. The first
// of several equal keys wins.
QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    if (const Section* s = FindSection(section)) {
        const qsizetype i = FindKey(*s, ident);
        if (i >= 0)
            return ValueOf(s->lines[i]).toString();
    }
    return def;
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    int v = def;
    return ParseInteger(ReadString(section, ident), &v) ? v : def;
}

// Goes through numbers: "2" is true, while "true" is no number and gives def.
bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TMemIniFile::ReadFloat(const QString& section, const QString& ident, double def) const {
    bool ok = false;
    const double v = ReadString(section, ident).trimmed().toDouble(&ok);
    return ok ? v : def;
}

bool TMemIniFile::HasLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    // A line break would end the value and let the rest of it add keys and sections of its own.
    if (HasLineBreak(section) || HasLineBreak(ident) || HasLineBreak(value))
        throw EIniFileException(
            QStringLiteral("[%1] の「%2」に改行が含まれているため、書き込めません。").arg(section, ident));
    Section* s = FindSection(section);
    if (!s)
        s = &AddSection(section);
    const qsizetype found = FindKey(*s, ident);
    if (found >= 0) {
        Line& line = s->lines[found];
        // A copy, since compacting in StoreKeyLine replaces the text the view points into. The key
        // keeps its spelling from the document, not that of ident.
        const QString key = KeyOf(line).toString();
        Forget(line);
        // Forget counted the line out, but here it is replaced, not removed.
        ++lineCount_;
        // Looked up again: compacting the text may have moved every line.
        const Line stored = StoreKeyLine(key, value);
        s = FindSection(section);
        s->lines[found] = stored;
        return;
    }
    // Keep trailing blank lines of the section after the new key.
    qsizetype at = s->lines.size();
    while (at > 0 && s->lines[at - 1].start < 0)
        --at;
    const Line stored = StoreKeyLine(TrimBlanks(ident), value);
    s = FindSection(section);
    s->lines.insert(at, stored);
    ++lineCount_;
    // Only blank lines stood from `at` on, so the index still holds every key before it.
    s->indexed = std::min(s->indexed, at);
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// 17 significant digits bring the same double back when read; 0.1 is therefore written as
// 0.10000000000000001.
void TMemIniFile::WriteFloat(const QString& section, const QString& ident, double value) {
    WriteString(section, ident, QString::number(value, 'g', 17));
}

bool TMemIniFile::SectionExists(const QString& section) const {
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
    const Section* s = FindSection(section);
    return s && FindKey(*s, ident) >= 0;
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
        for (const Line& line : s->lines)
            if (line.eq >= 0)
                out.append(KeyOf(line).toString());
    return out;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const {
    QStringList out;
    if (const Section* s = FindSection(section))
        for (const Line& line : s->lines)
            if (line.eq >= 0)
                out.append(LineText(line));
    return out;
}

void TMemIniFile::EraseSection(const QString& section) {
    auto it = index_.constFind(Key(section));
    if (it == index_.constEnd())
        return;
    for (const Line& line : sections_[*it].lines)
        Forget(line);
    // When B of A, B, C goes, C moves from position 2 to 1, so the positions in index_ must be
    // renewed.
    sections_.removeAt(*it);
    Reindex();
}

// Removes every line with the key, not only the first: a duplicate left behind would become the
// value ReadString answers.
void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
    Section* s = FindSection(section);
    if (!s)
        return;
    const QStringView id = TrimBlanks(ident);
    const qsizetype removed = s->lines.removeIf([&](const Line& line) {
        if (line.eq < 0 || !SameName(KeyOf(line), id))
            return false;
        Forget(line);
        return true;
    });
    if (removed)
        ResetKeys(*s);
}

void TMemIniFile::UpdateFile() const {
    QString text;
    AppendText(text);
    QByteArray bytes;
    Encoding e = encoding_;
    // Characters the code page lacks would be lost, so the file is then written as UTF-8 with a
    // mark. encoding_ itself stays Ansi, so each save decides anew.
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
    case Encoding::Utf8NoBom:
        bytes = text.toUtf8();
        break;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        bytes = e == Encoding::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // The letter A (0x0041) has lo 41 and hi 00: written as 41 00 in little-endian and 00
            // 41 in big-endian.
            const char lo = char(u & 0xFF), hi = char(u >> 8);
            bytes.append(e == Encoding::Utf16LE ? lo : hi);
            bytes.append(e == Encoding::Utf16LE ? hi : lo);
        }
        break;
    }
    }
    QString reason;
    if (!Platform::WriteFileSafely(fileName_, bytes, &reason))
        throw EIniFileException(QStringLiteral("%1 に書き込めません。\n%2").arg(fileName_, reason));
}

TIniFile::TIniFile(const QString& fileName) : TMemIniFile(fileName) {}

// Reads the same file again; changes not yet saved are dropped from memory.
void TIniFile::Reload() {
    Rename(FileName(), true);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    // Another writer may have changed the file since we read it: start from what is there now.
    Reload();
    TMemIniFile::WriteString(section, ident, value);
    UpdateFile();
}

// Reloads, changes and saves as WriteString does; the file is written even when no such section
// was there.
void TIniFile::EraseSection(const QString& section) {
    Reload();
    TMemIniFile::EraseSection(section);
    UpdateFile();
}

// Here too the file is written whether or not a line was removed.
void TIniFile::DeleteKey(const QString& section, const QString& ident) {
    Reload();
    TMemIniFile::DeleteKey(section, ident);
    UpdateFile();
}
