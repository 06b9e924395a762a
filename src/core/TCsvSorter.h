#pragma once
// Sorting rows of texts by a list of keys, and the comma text the project file keeps the keys in.
#include <QString>
#include <QStringList>

#include <vector>

class TCsvSorter {
public:
    struct TSortInfo {
        int Column = 0; // 0-based index into a row
        int Order = 0;  // 0 ascending, 1 descending; a key with any other order is skipped
        bool operator==(const TSortInfo&) const = default;
    };
    using TRow = std::vector<QString>;

    // Stable sort in place; with a title row the first row stays first.
    static void Sort(const std::vector<TSortInfo>& keys, std::vector<TRow>& rows, bool titleRow);
    // True when row a goes before row b. Texts compare by UTF-16 code units.
    static bool Compare(const std::vector<TSortInfo>& keys, const TRow& a, const TRow& b);

    static QString SaveToString(const std::vector<TSortInfo>& keys);
    static std::vector<TSortInfo> LoadFromString(const QString& text);
};
