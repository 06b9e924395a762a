/*
 * Offers the columns of a CSV sheet as a three-column list and reports the chosen one as a column
 * number counted from 0. The list model stores only the field names and a row count and works out
 * the cell texts from the row number. Row 0 stands for "no column", so row r means column r - 1;
 * the model's texts and the dialog's setter and getter share that shift and must change together.
 * The dialog passes nothing back by itself: the caller preselects a column, runs it and then asks
 * for the selection.
 */
#include "TFormCsvSortFieldSelect.h"

#include "CSV.h"
#include "Help.h"
#include "TWindowProgram.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Every column a sheet can have, plus the "(なし)" row.
constexpr int kAllColumnsRowCount = Csv::TCsvUtility::MAX_COL_COUNT + 1;
} // namespace

// Row texts are made when the view asks for them: the list can hold 16385 rows.
class TSortFieldModel : public QAbstractTableModel {
public:
    // The count is fixed here, so the model never has to announce inserted or removed rows. Three
    // field names give 4 rows, none give 16385.
    TSortFieldModel(const QStringList& fieldNames, QObject* parent)
        : QAbstractTableModel(parent), FFieldNames(fieldNames),
          FRowCount(fieldNames.isEmpty() ? kAllColumnsRowCount : int(fieldNames.size()) + 1) {}

    // A valid parent is a row of this flat list, and rows have no children, hence 0.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FRowCount; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return QVariant();
        if (role == Qt::TextAlignmentRole && index.column() == 1)
            return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole)
            return QVariant();
        // With three names, row 3 shows "3", the letters of column 2 and FFieldNames[2].
        const int row = index.row();
        switch (index.column()) {
        case 0:
            return row == 0 ? QString() : QString::number(row);
        case 1:
            return row == 0 ? QStringLiteral("(なし)")
                            : Csv::TCsvUtility::TColumnName::Get(row - 1) + QStringLiteral("列");
        default:
            // The lower bound keeps row 0 from reading index -1; the upper one leaves this cell
            // blank in the list offered without field names.
            return row >= 1 && row - 1 < FFieldNames.size() ? FFieldNames[row - 1] : QString();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal)
            return QVariant();
        if (role == Qt::TextAlignmentRole && section == 1)
            return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole)
            return QVariant();
        static const char* const titles[] = {"No.", "CSVファイルの列", "フィールド名"};
        return section >= 0 && section < 3 ? QString::fromUtf8(titles[section]) : QVariant();
    }

private:
    QStringList FFieldNames;
    int FRowCount;
};

TFormCsvSortFieldSelect::TFormCsvSortFieldSelect(QWidget* owner, const QStringList& fieldNames)
    : QDialog(owner), FList(new QTreeView(this)), FModel(new TSortFieldModel(fieldNames, this)) {
    setWindowTitle(QStringLiteral("並び替え条件の列の選択"));
    Gui::SetWindowHelp(this, HelpPage::SortColumn);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* label = new QLabel(QStringLiteral("CSVデータを並び替えるキーとなる列を選択してください。"), this);

    FList->setModel(FModel);
    FList->setRootIsDecorated(false);
    FList->setItemsExpandable(false);
    // Lets the view measure one row and use its height for the rest, which matters with thousands
    // of rows.
    FList->setUniformRowHeights(true);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->header()->setSectionsClickable(false);
    FList->header()->setSectionsMovable(false);
    FList->header()->setStretchLastSection(false);
    // Widths can be set only after setModel, because the header has no sections to resize before
    // it. They add up to 300 and so fit the fixed dialog width of 327.
    FList->setColumnWidth(0, 35);
    FList->setColumnWidth(1, 95);
    FList->setColumnWidth(2, 170);
    // The chosen row stays visible while the focus is on the buttons.
    QPalette palette = FList->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    FList->setPalette(palette);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FList, 1);
    layout->addWidget(buttons);

    setFixedSize(327, 228);
}

TFormCsvSortFieldSelect::~TFormCsvSortFieldSelect() = default;

void TFormCsvSortFieldSelect::SetSelectedColumn(int column) {
    const int rows = FModel->rowCount(QModelIndex());
    // With 4 rows the valid columns are 0 to 2: column 2 selects row 3, while -1 and 3 both fall
    // back to row 0.
    const int row = column >= 0 && column < rows - 1 ? column + 1 : 0;
    const QModelIndex index = FModel->index(row, 0);
    // The Rows flag is needed because GetSelectedColumn uses selectedRows, which returns only rows
    // selected across their whole width.
    FList->selectionModel()->setCurrentIndex(index,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FList->scrollTo(index);
}

int TFormCsvSortFieldSelect::GetSelectedColumn() const {
    const QModelIndexList rows = FList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -2 : rows.first().row() - 1;
}
