#pragma once
// What a line of an INI text is. Every reader of a job and everything that must find the same lines
// in its text (the masking of its passwords in the error log) splits by this one rule, so that no
// text can make them disagree about where a section or a key begins.
#include <QString>
#include <QStringList>

namespace Platform {

// Lines end at LF; a CR right before the LF belongs to the line break, any other CR is a character
// of its line. A text that ends with a line break has no empty last line.
QStringList SplitIniLines(const QString& text);

} // namespace Platform
