#pragma once
// What a line of an INI text is. Every reader of an INI text (TMemIniFile for projects, schedules,
// jobs and settings, the old-project readers) and everything that must find the same lines in its
// text (the masking of a job's passwords in the error log) splits by this one rule, so that no text
// can make them disagree about where a section or a key begins.
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Platform {

// Lines end at LF; a CR right before the LF belongs to the line break, any other CR is a character
// of its line (a CR that ends the text is dropped as well). A text that ends with a line break has no
// empty last line. Calls f with each line, without its break, in order; no list is made, so a text of
// millions of lines costs nothing more than the text.
template <typename F> void ForEachIniLine(QStringView text, F&& f) {
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        QStringView line = text.sliced(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        f(line);
        start = next;
    }
}

// The lines of a text by that rule.
QStringList SplitIniLines(const QString& text);

// The text without the blanks every reader drops around a line, a section name, a key and a value:
// characters up to U+0020 at either end. Wider spaces, such as the ideographic one, are text.
inline QStringView TrimIniBlanks(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 0x20)
        ++b;
    while (e > b && text[e - 1].unicode() <= 0x20)
        --e;
    return text.sliced(b, e - b);
}

// What one line holds. "[name]" is a section; "key=value" with a key before the first "=" and no
// ";" in front is a key line, which counts as one only within a section (before the first, it is
// text). Blanks around the line, the name, the key and the value are dropped.
struct IniLine {
    enum class Kind { Blank, Section, Key, Text };
    Kind kind = Kind::Blank;
    QStringView name; // of the section, or the key
    QStringView value;
};
inline IniLine ParseIniLine(QStringView line) {
    const QStringView t = TrimIniBlanks(line);
    if (t.isEmpty())
        return {};
    if (t.startsWith(u'[') && t.endsWith(u']'))
        return {IniLine::Kind::Section, TrimIniBlanks(t.sliced(1, t.size() - 2)), {}};
    const qsizetype eq = t.indexOf(u'=');
    if (eq > 0 && !t.startsWith(u';'))
        return {IniLine::Kind::Key, TrimIniBlanks(t.first(eq)), TrimIniBlanks(t.sliced(eq + 1))};
    return {IniLine::Kind::Text, {}, {}};
}

} // namespace Platform
