/*
 * Displays a conversion result in a table view without holding cell texts: the model asks the
 * result for each cell on demand. It does keep its own row and column counts, because Qt must be
 * told about a change in step with the counts it can query. The result reports changes to the
 * handler, which passes a new row count to the model, or resets the model and then fits the column
 * widths. The handler is registered for the grid's whole life, so the result must outlive the
 * grid.
 */
#include "TItemGrid.h"

#include <QHeaderView>

TItemGridModel::TItemGridModel(const TCSVConvertResult& result, QObject* parent)
    : QAbstractTableModel(parent), FResult(result), FColumnCount(result.GetColCount()) {}

void TItemGridModel::SetItemCount(int n) {
    n = std::max(0, n);
    // Both counts include the placeholder row. Going from 0 to 1 items therefore inserts nothing
    // and only refreshes row 0, while going from 1 to 5 inserts rows 1 to 4.
    const int before = rowCount();
    const int after = std::max(1, n);
    if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        // The count has to change between the begin and end calls, so that rowCount agrees with
        // what the view has been told.
        FItemCount = n;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        FItemCount = n;
        endRemoveRows();
    } else {
        FItemCount = n;
    }
    // Rows already shown may have been filled since.
    if (after > 0 && FColumnCount > 0)
        emit dataChanged(index(0, 0), index(after - 1, FColumnCount - 1));
}

void TItemGridModel::ColumnsChanged() {
    beginResetModel();
    FColumnCount = FResult.GetColCount();
    endResetModel();
}

int TItemGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(1, FItemCount);
}

int TItemGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FColumnCount;
}

QVariant TItemGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // Table rows 0 and 1 supply the two header lines, so grid row 0 is table row 2. The
    // placeholder row asks for table row 2 as well, even with no items.
    return FResult.GetCellText(index.column(), index.row() + 2);
}

QVariant TItemGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    return FResult.GetCellText(section, 0) + QLatin1Char('\n') + FResult.GetCellText(section, 1);
}

class TItemGrid::TItemGridEventHandler : public TCSVConvertResultEventHandler {
public:
    explicit TItemGridEventHandler(TItemGrid& grid) : grid_(grid) {}
    void OnRowsChanged(TCSVConvertResult& table) override { grid_.SetItemCount(table.GetRowCount()); }
    void OnColumnsChanged(TCSVConvertResult&) override {
        // The model comes first, since AdjustColWidths divides the width by the model's column
        // count.
        grid_.FModel->ColumnsChanged();
        grid_.AdjustColWidths();
    }

private:
    TItemGrid& grid_;
};

TItemGrid::TItemGrid(TCSVConvertResult& result, QWidget* parent)
    : QTableView(parent), FResult(result), FModel(new TItemGridModel(result, this)),
      FHandler(std::make_unique<TItemGridEventHandler>(*this)) {
    setObjectName(QStringLiteral("ItemGrid"));
    setModel(FModel);
    FResult.AddEventHandler(FHandler.get());
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab goes on to the next control; the arrow keys move inside the grid.
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setMinimumWidth(30);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
}

TItemGrid::~TItemGrid() {
    // Must happen before FHandler is destroyed, or the result would go on calling a deleted
    // handler.
    FResult.RemoveEventHandler(FHandler.get());
}

void TItemGrid::SetItemCount(int n) {
    FModel->SetItemCount(n);
    viewport()->update();
}

void TItemGrid::SetDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
}

int TItemGrid::GetDefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

void TItemGrid::AdjustColWidths() {
    const int count = FModel->columnCount();
    // Leaving on zero columns also avoids the division by zero below.
    if (count == 0 || (FColWidthMode != 0 && FColWidthMode != 1))
        return;
    const int client = viewport()->width();
    if (FColWidthMode == 0) {
        // One pixel per column is held back. A client width of 500 with 3 columns gives 497 / 3 =
        // 165 each; a width of 250 would give 82, so 100 is used and the grid scrolls.
        const int w = std::max(100, (client - count) / count);
        for (int c = 0; c < count; ++c)
            setColumnWidth(c, w);
    }
    int others = 0;
    // The widths are read back from the view because in mode 1 they are the user's own. With 500
    // and two columns of 165, rest is 170 and the last column gets 165.
    for (int c = 0; c + 1 < count; ++c)
        others += columnWidth(c);
    const int rest = client - others;
    setColumnWidth(count - 1, rest >= 100 ? rest - 5 : 100);
}

void TItemGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // In mode 0 a resize thus replaces widths the user dragged; in mode 1 it replaces only the
    // last column's.
    AdjustColWidths();
}
