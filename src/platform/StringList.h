#pragma once
// The string list's one-line "comma text" and its name=value access, which project files, job files,
// filter rules and the UIDL store keep their lists in.
#include <QString>
#include <QStringList>

namespace Platform {

// Joins the items by ","; an item holding a character from 1 to 32, a double quote or a comma is put
// in double quotes with its inner quotes doubled. A list of one empty item is written as "".
// Without leading and trailing characters up to U+0020 (control characters and the blank).
QString TrimBlank(QStringView s);

QString CommaText(const QStringList& items);

// Splits at commas and, outside double quotes, at blanks and control characters (runs of them count
// once); quoted items lose their quotes and doubled quotes are made single. An empty or blank text
// gives an empty list; a comma at the very end adds one empty item.
QStringList SplitCommaText(const QString& text);

// The part of an entry before its first "=", empty when it has none.
QString NameOf(const QString& entry);
// The part of an entry after its first "=", empty when it has none.
QString ValueOf(const QString& entry);
// Index of the first entry whose name equals `name` without regard to case, -1 when none.
int IndexOfName(const QStringList& list, const QString& name);
// The value of the named entry, empty when the list has none.
QString Value(const QStringList& list, const QString& name);
// Replaces the named entry's value or appends "name=value"; an empty value removes the entry.
void SetValue(QStringList& list, const QString& name, const QString& value);

} // namespace Platform
