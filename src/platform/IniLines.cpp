/*
 * Gathers the lines ForEachIniLine finds into a list.
 */
#include "IniLines.h"

namespace Platform {

QStringList SplitIniLines(const QString& text) {
    QStringList lines;
    // Copied, so the list can outlive text.
    ForEachIniLine(text, [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

} // namespace Platform
