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

} // namespace Platform
