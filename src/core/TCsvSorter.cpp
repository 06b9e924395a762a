/*
 * Orders rows by a list of keys and turns that list into comma text and back. Both the sort and
 * the single comparison rest on the CompareRows template, so they cannot disagree.
 */
#include "TCsvSorter.h"

#include "StringList.h"

#include <algorithm>

bool TCsvSorter::Compare(const std::vector<TSortInfo>& keys, const TRow& a, const TRow& b) {
    return CompareRows(keys, a, b);
}

void TCsvSorter::Sort(const std::vector<TSortInfo>& keys, std::vector<TRow>& rows, bool titleRow) {
    if (rows.empty() || keys.empty())
        return;
    // The empty check above makes this step past the title row valid.
    auto first = rows.begin();
    if (titleRow)
        ++first;
    // Rows equal under every key keep their earlier order.
    std::stable_sort(first, rows.end(),
                     [&keys](const TRow& a, const TRow& b) { return Compare(keys, a, b); });
}

QString TCsvSorter::SaveToString(const std::vector<TSortInfo>& keys) {
    QStringList items;
    // Column and order alternate: keys {2,1} and {0,0} give the items 2, 1, 0, 0.
    for (const TSortInfo& key : keys) {
        items.append(QString::number(key.Column));
        items.append(QString::number(key.Order));
    }
    return items.isEmpty() ? QString() : Platform::CommaText(items);
}

std::vector<TCsvSorter::TSortInfo> TCsvSorter::LoadFromString(const QString& text) {
    const QStringList items = Platform::SplitCommaText(text);
    std::vector<TSortInfo> keys;
    // A last item without a partner is dropped: 2, 1, 0 gives one key.
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        // Not a number reads as 0.
        keys.push_back({items[i].toInt(), items[i + 1].toInt()});
    }
    return keys;
}
