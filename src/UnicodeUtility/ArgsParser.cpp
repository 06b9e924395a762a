/*
 * Finds an argument by comparing its head with the switch behind either marker, then cuts that
 * head off to get the value. Both public lookups go through IndexOf, so the earliest matching
 * argument wins.
 */
#include "ArgsParser.h"

int TArgsParser::IndexOf(const QString& Switch) const {
    const QString upper = Switch.toUpper();
    const QString dash = QLatin1Char('-') + upper;
    const QString slash = QLatin1Char('/') + upper;
    for (qsizetype i = 0; i < FArgs.size(); ++i) {
        const QString head = FArgs[i].left(dash.size()).toUpper();
        if (head == dash || head == slash)
            return int(i);
    }
    return -1;
}

bool TArgsParser::Has(const QString& Switch) const {
    return IndexOf(Switch) >= 0;
}

QString TArgsParser::Get(const QString& Switch) const {
    if (Switch.isEmpty())
        return QString();
    const int i = IndexOf(Switch);
    if (i < 0)
        return QString();
    // The extra 1 skips the marker: "-name:x" with "name" leaves ":x", then "x".
    QString rest = FArgs[i].mid(Switch.size() + 1);
    if (rest.startsWith(QLatin1Char(':')))
        rest.remove(0, 1);
    return rest;
}
