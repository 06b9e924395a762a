#pragma once
// Sorting rows of texts by a list of keys, and the comma text the project file keeps the keys in.
#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <QStringView>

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
    // The same over any row with size() and cells that view as QAnyStringView (UTF-16 or Latin-1),
    // so that rows kept in another form sort alike.
    template <class Row>
    static bool CompareRows(const std::vector<TSortInfo>& keys, const Row& a, const Row& b);

    static QString SaveToString(const std::vector<TSortInfo>& keys);
    static std::vector<TSortInfo> LoadFromString(const QString& text);
};

template <class Row>
bool TCsvSorter::CompareRows(const std::vector<TSortInfo>& keys, const Row& a, const Row& b) {
    for (const TSortInfo& key : keys) {
        // A negative column counts as beyond every row.
        const size_t column = size_t(unsigned(key.Column));
        const bool inA = column < a.size();
        const bool inB = column < b.size();
        if (!inA && !inB)
            continue;
        if (inA != inB)
            return inA; // a row that lacks the column goes after one that has it
        const int c = QAnyStringView::compare(a[column], b[column], Qt::CaseSensitive);
        if (c == 0)
            continue;
        if (key.Order == 0)
            return c < 0;
        if (key.Order == 1)
            return c > 0;
    }
    return false;
}
