#pragma once
// The result grid: shows a run's result table without copying it. Each header cell holds the column
// letter over the field name, and the rows are numbered from 1; every cell is read from the table
// when it is painted. Rows the owner appended show once it sets the row count.
#include "TCSVConvertResult.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <memory>

class TItemGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TItemGridModel(const TCSVConvertResult& result, QObject* parent = nullptr);

    // n rows to show; an empty table keeps one empty, numbered row.
    void SetItemCount(int n);
    int GetItemCount() const { return FItemCount; }
    // The table's columns changed.
    void ColumnsChanged();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const TCSVConvertResult& FResult;
    int FItemCount = 0;
    int FColumnCount = 0;
};

class TItemGrid : public QTableView {
    Q_OBJECT
public:
    TItemGrid(TCSVConvertResult& result, QWidget* parent = nullptr);
    ~TItemGrid() override;

    // 0 share the width among the columns (at least 100 each), 1 let only the last column take the
    // rest, anything else leave the widths to the user.
    void SetColWidthMode(int mode) { FColWidthMode = mode; }
    int GetColWidthMode() const { return FColWidthMode; }
    void AdjustColWidths();
    void SetItemCount(int n);
    int GetColCount() const { return FResult.GetColCount(); }
    int GetColWidth(int column) const { return columnWidth(column); }
    void SetColWidth(int column, int width) { setColumnWidth(column, width); }
    void SetDefaultRowHeight(int height);
    int GetDefaultRowHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class TItemGridEventHandler;
    TCSVConvertResult& FResult;
    TItemGridModel* FModel;
    std::unique_ptr<TItemGridEventHandler> FHandler;
    int FColWidthMode = 0;
};
