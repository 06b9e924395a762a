/*
 * Shows the parameters of a TParamGrid as a table and keeps the selected row the same on both
 * sides. The model holds no data: it reads the grid's items on each request and is reset when the
 * list changes. Control runs both ways, since a grid change calls Follow, which moves the view's
 * selection, while a selection made in the view is written to the grid with SetRow. FFollowing
 * stops the first path from setting off the second. Model rows count from 0 and grid rows from 1,
 * so each crossing adds or subtracts one.
 */
#include "TGridConvertParam.h"

#include "TParamGrid.h"
#include "Tgridparamstring.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QPalette>

namespace {

// The order is the column order on screen and the index into kHeaders; ColCount has to stay last
// because it sizes both.
enum { ColOrder, ColKey, ColColumn, ColFieldName, ColRowType, ColPosition, ColCount };

const char* const kHeaders[ColCount] = {"順", "パラメータ", "列", "フィールド名", "行", "場"};

// A TColor keeps red in its lowest byte and blue in the third, the reverse of the usual RGB hex
// order: 0x0000FF is pure red.
QColor ToQColor(TGridParamString::TColor c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TGridParamString::TColor FromQColor(const QColor& c) {
    return TGridParamString::MakeColor(c.red(), c.green(), c.blue());
}

// Raises the lightness by a step of the 0..240 luminance scale.
QColor Lighten(const QColor& c, int step) {
    const QColor hsl = c.toHsl();
    // A step of 90 adds 90 * 255 / 240 = 95 in integer arithmetic, and 60 adds 63. Light colours
    // stop at 255, which is white.
    const int lightness = std::min(255, hsl.lightness() + step * 255 / 240);
    return QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
}

bool IsCentred(int column) {
    return column != ColKey && column != ColFieldName;
}

} // namespace

// Keeps a reference to the grid, not a copy, so the grid has to outlive the model.
TParamGridModel::TParamGridModel(const TParamGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), FGrid(grid) {}

int TParamGridModel::rowCount(const QModelIndex& parent) const {
    // An empty list still shows one empty row.
    return parent.isValid() ? 0 : FGrid.GetRowCount() - 1;
}

int TParamGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount;
}

QVariant TParamGridModel::data(const QModelIndex& index, int role) const {
    // The single row shown for an empty list has no parameter behind it, so it must be turned away
    // before Items() is indexed.
    if (!index.isValid() || index.row() >= FGrid.GetCount())
        return {};
    const TOrderedParamString& p = FGrid.Items()[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColOrder:
            return TGridParamString::GetSearchOrderText(p);
        case ColKey:
            return TGridParamString::GetKeyText(p);
        case ColColumn:
            return TGridParamString::GetColumnName(p);
        case ColFieldName:
            return TGridParamString::GetFieldName(p);
        case ColRowType:
            return TGridParamString::GetRowTypeMark(p);
        case ColPosition:
            return TGridParamString::GetPositionMark(p);
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (IsCentred(index.column()) ? Qt::AlignHCenter : Qt::AlignLeft));
    case Qt::BackgroundRole: {
        const QColor base = QPalette().color(QPalette::Base);
        // The base colour goes in as the cell's plain background. If it comes back unchanged, no
        // brush is returned and the view paints the cell as usual.
        const QColor colour = ToQColor(TGridParamString::GetCellColor(p, FromQColor(base)));
        if (colour == base)
            return {};
        // In ObjectMode the coordinates run from 0 to 1 across the painted area, so the gradient
        // goes from top to bottom whatever the row height. The top is the lighter end.
        QLinearGradient gradient(0, 0, 0, 1);
        gradient.setCoordinateMode(QGradient::ObjectMode);
        gradient.setColorAt(0, Lighten(colour, 90));
        gradient.setColorAt(1, Lighten(colour, 60));
        return QBrush(gradient);
    }
    default:
        return {};
    }
}

QVariant TParamGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColCount)
        return QString::fromUtf8(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// A reset also drops the view's current index and selection, so Follow has to set them again
// afterwards.
void TParamGridModel::Reset() {
    beginResetModel();
    endResetModel();
}

TGridConvertParam::TGridConvertParam(TParamGrid& grid, QWidget* parent)
    : QTableView(parent), FGrid(grid), FModel(new TParamGridModel(grid, this)) {
    setModel(FModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next control; the arrow keys move inside the grid.
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    // The header's own minimum would widen the narrow columns past the grid's edge.
    horizontalHeader()->setMinimumSectionSize(1);
    // From here on each change to the grid calls into this view, so the model must already be set.
    // setModel also creates the selection model used below.
    FGrid.SetOnChange([this](bool listChanged) { Follow(listChanged); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Ignores selections that Follow makes itself; otherwise a change from code would
                // be reported as a click by the user.
                if (FFollowing || !current.isValid())
                    return;
                // SetRow calls Follow(false) before it returns, which selects the row that is
                // already current. RowSelected is emitted after that, when grid and view agree.
                FGrid.SetRow(current.row() + 1);
                emit RowSelected();
            });
    Follow(true);
}

void TGridConvertParam::Follow(bool listChanged) {
    FFollowing = true;
    if (listChanged) {
        FModel->Reset();
        SetColumnWidths();
    }
    // The grid's row is at least 1 and the model has at least one row, so an empty list selects
    // its blank row.
    const QModelIndex index = FModel->index(FGrid.GetRow() - 1, ColKey);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    FFollowing = false;
}

void TGridConvertParam::SetColumnWidths() {
    // Narrow columns are 25 wide, or as wide as their one-letter header needs.
    const int narrow = std::max(25, fontMetrics().horizontalAdvance(QStringLiteral("場")) + 14);
    // The two text columns halve what the four narrow ones leave, with 5 pixels to spare. A
    // viewport of 500 and narrow columns of 25 give (500 - 100 - 5) / 2 = 197 each; below 50 they
    // stop shrinking.
    const int wide = std::max(50, (viewport()->width() - 4 * narrow - 5) / 2);
    for (int c : {ColOrder, ColColumn, ColRowType, ColPosition})
        setColumnWidth(c, narrow);
    setColumnWidth(ColKey, wide);
    setColumnWidth(ColFieldName, wide);
}

// Also reached when a scroll bar appears or goes, as that changes the viewport's width.
void TGridConvertParam::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    SetColumnWidths();
}
