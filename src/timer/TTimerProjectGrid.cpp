/*
 * Shows a schedule as a two-column table and keeps one copied row for pasting. The model holds a
 * row count but no cell text, which it reads from the schedule on request. When the schedule
 * changes elsewhere, Refresh must run so that count and view agree again. Paste does this itself
 * before it selects the new last line.
 */
#include "TTimerProjectGrid.h"

#include <QHeaderView>

void TTimerProjectModel::SetProject(const TTimerProject* project) {
    beginResetModel();
    FProject = project;
    FRows = project ? project->Count() : 0;
    endResetModel();
}

void TTimerProjectModel::Refresh() {
    beginResetModel();
    FRows = FProject ? FProject->Count() : 0;
    endResetModel();
}

int TTimerProjectModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(1, FRows);
}

int TTimerProjectModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant TTimerProjectModel::data(const QModelIndex& index, int role) const {
    // Checked against the live count, not FRows, so the blank line (row 0 of 0) and a row deleted
    // before the next Refresh give no text. The tooltip repeats the cell, so a shortened path can
    // be read in full.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !FProject || index.row() >= FProject->Count())
        return {};
    const TTimerProjectItem* item = FProject->GetItems()[index.row()];
    return index.column() == 0 ? item->GetKlxFilename() : item->GetTask()->GetDescription();
}

QVariant TTimerProjectModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("ファイル名") : QStringLiteral("実行予定");
}

TTimerProjectGrid::TTimerProjectGrid(QWidget* parent)
    : QTableView(parent), FModel(new TTimerProjectModel(this)) {
    setObjectName(QStringLiteral("TimerProjectGrid"));
    setModel(FModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next control; the arrow keys move inside the grid.
    setTabKeyNavigation(false);
    setWordWrap(false);
    // A long path keeps its file name in view.
    setTextElideMode(Qt::ElideMiddle);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    setColumnWidth(1, 200);
    SetCurrentRow(0);
}

TTimerProjectGrid::~TTimerProjectGrid() = default;

void TTimerProjectGrid::SetProject(TTimerProject* project) {
    FProject = project;
    FModel->SetProject(project);
    setColumnWidth(1, 200);
    SetCurrentRow(0);
}

void TTimerProjectGrid::Refresh() {
    // Read before the model reset, which clears the current index.
    const int row = GetCurrentRow();
    FModel->Refresh();
    SetCurrentRow(std::clamp(row, 0, FModel->rowCount() - 1));
}

int TTimerProjectGrid::GetCurrentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void TTimerProjectGrid::SetCurrentRow(int row) {
    setCurrentIndex(FModel->index(row, 1));
}

TTimerProjectItem* TTimerProjectGrid::GetSelectedItem() const {
    const int row = GetCurrentRow();
    if (!FProject || row < 0 || row >= FProject->Count())
        return nullptr;
    return FProject->GetItems()[row];
}

bool TTimerProjectGrid::CopySelected() {
    FCopiedItem.reset();
    if (const TTimerProjectItem* item = GetSelectedItem())
        FCopiedItem = item->Clone();
    return FCopiedItem != nullptr;
}

void TTimerProjectGrid::Paste() {
    if (!FCopiedItem || !FProject)
        return;
    // Adds a clone of the kept copy, so the same copy can be pasted again.
    FProject->Add(FCopiedItem->Clone());
    FModel->Refresh();
    SetCurrentRow(FProject->Count() - 1);
}
