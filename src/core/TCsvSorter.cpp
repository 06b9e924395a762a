#include "TCsvSorter.h"

#include "StringList.h"

#include <algorithm>

bool TCsvSorter::Compare(const std::vector<TSortInfo>& keys, const TRow& a, const TRow& b) {
    for (const TSortInfo& key : keys) {
        // A negative column counts as beyond every row.
        const size_t column = size_t(unsigned(key.Column));
        const bool inA = column < a.size();
        const bool inB = column < b.size();
        if (!inA && !inB)
            continue;
        if (inA != inB)
            return inA; // a row that lacks the column goes after one that has it
        const int c = QString::compare(a[column], b[column], Qt::CaseSensitive);
        if (c == 0)
            continue;
        if (key.Order == 0)
            return c < 0;
        if (key.Order == 1)
            return c > 0;
    }
    return false;
}

void TCsvSorter::Sort(const std::vector<TSortInfo>& keys, std::vector<TRow>& rows, bool titleRow) {
    if (rows.empty() || keys.empty())
        return;
    auto first = rows.begin();
    if (titleRow)
        ++first;
    std::stable_sort(first, rows.end(),
                     [&keys](const TRow& a, const TRow& b) { return Compare(keys, a, b); });
}

QString TCsvSorter::SaveToString(const std::vector<TSortInfo>& keys) {
    QStringList items;
    for (const TSortInfo& key : keys) {
        items.append(QString::number(key.Column));
        items.append(QString::number(key.Order));
    }
    return items.isEmpty() ? QString() : Platform::CommaText(items);
}

std::vector<TCsvSorter::TSortInfo> TCsvSorter::LoadFromString(const QString& text) {
    const QStringList items = Platform::SplitCommaText(text);
    std::vector<TSortInfo> keys;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        // Not a number reads as 0.
        keys.push_back({items[i].toInt(), items[i + 1].toInt()});
    }
    return keys;
}
