/*
 * Keeps the parameters in row order and, beside it, the search and column orders stored in each
 * parameter. Most edits change the rows first and then call Renumber, which overwrites an order
 * with the row position where its switch is on. Insert and the two moves adjust orders themselves
 * instead, so with a switch off the stored orders can differ from the rows.
 */
#include "TGridParamList.h"

#include "Exceptions.h"

TGridParamList::TGridParamList() = default;

void TGridParamList::CheckIndex(int index, int count) const {
    // The grid passes valid rows; anything else is a programming error, not a reason to corrupt memory.
    if (index < 0 || index >= count)
        throw EArgumentException(QStringLiteral("パラメータの位置が範囲外です (%1)。").arg(index));
}

TOrderedParamString TGridParamList::GetItem(int index) const {
    CheckIndex(index, GetCount());
    return FItems[size_t(index)];
}

// Works on a copy, so neither the stored column orders nor any search order changes.
std::vector<TOrderedParamString> TGridParamList::GetListRenumbered() const {
    std::vector<TOrderedParamString> list = FItems;
    for (size_t i = 0; i < list.size(); ++i)
        list[i].SetFieldOrder(int(i));
    return list;
}

void TGridParamList::Renumber() {
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (FAutoParamOrder)
            FItems[i].SetParamOrder(int(i));
        if (FAutoFieldOrder)
            FItems[i].SetFieldOrder(int(i));
    }
}

void TGridParamList::Add(const TOrderedParamString& param) {
    FItems.push_back(param);
    Renumber();
}

void TGridParamList::Update(int index, const TOrderedParamString& param) {
    CheckIndex(index, GetCount());
    FItems[size_t(index)] = param;
    Renumber();
}

void TGridParamList::Delete(int index) {
    CheckIndex(index, GetCount());
    // Read before the erase, which destroys the item.
    const int removedOrder = FItems[size_t(index)].GetFieldOrder();
    FItems.erase(FItems.begin() + index);
    // With automatic column order off, removing order 1 from 2, 1, 0 leaves 1, 0.
    for (TOrderedParamString& item : FItems)
        if (item.GetFieldOrder() > removedOrder)
            item.SetFieldOrder(item.GetFieldOrder() - 1);
    Renumber();
}

void TGridParamList::Insert(int index, const TOrderedParamString& param) {
    // One more than the count is allowed, so that index equal to the count appends.
    CheckIndex(index, GetCount() + 1);
    // A new order 1 among 0, 1, 2 turns these into 0, 2, 3. With a switch on, the next edit that
    // renumbers replaces such orders by row positions.
    for (TOrderedParamString& item : FItems) {
        if (item.GetFieldOrder() >= param.GetFieldOrder())
            item.SetFieldOrder(item.GetFieldOrder() + 1);
        if (item.GetParamOrder() >= param.GetParamOrder())
            item.SetParamOrder(item.GetParamOrder() + 1);
    }
    FItems.insert(FItems.begin() + index, param);
}

void TGridParamList::InsertList(const std::vector<TOrderedParamString>& list, int index) {
    if (index < 0)
        index = GetCount();
    CheckIndex(index, GetCount() + 1);
    FItems.insert(FItems.begin() + index, list.begin(), list.end());
    Renumber();
}

// Does no range check: both upper and upper + 1 must be rows, which MoveUp and MoveDown ensure.
// With a switch off, that order travels with its parameter.
void TGridParamList::Swap(int upper) {
    std::swap(FItems[size_t(upper)], FItems[size_t(upper) + 1]);
    for (int i : {upper, upper + 1}) {
        if (FAutoFieldOrder)
            FItems[size_t(i)].SetFieldOrder(i);
        if (FAutoParamOrder)
            FItems[size_t(i)].SetParamOrder(i);
    }
}

// The first row and an index outside the list are ignored, not raised as in the other edits.
void TGridParamList::MoveUp(int index) {
    if (index < 1 || index >= GetCount())
        return;
    Swap(index - 1);
}

void TGridParamList::MoveDown(int index) {
    if (index < 0 || index >= GetCount() - 1)
        return;
    Swap(index);
}
