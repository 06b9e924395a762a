#pragma once
// The parameter grid: a table over the parameter rows of a TParamGrid, read in place. The header row
// names the columns; a selected row is the grid's current row.
#include <QAbstractTableModel>
#include <QTableView>

class TParamGrid;

class TParamGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TParamGridModel(const TParamGrid& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The list changed as a whole.
    void Reset();

private:
    const TParamGrid& FGrid;
};

class TGridConvertParam : public QTableView {
    Q_OBJECT
public:
    // The grid's change handler is taken over: the view follows every change of rows and selection.
    TGridConvertParam(TParamGrid& grid, QWidget* parent = nullptr);

    // Narrow columns keep their width; the key and field-name columns share the rest.
    void SetColumnWidths();

signals:
    // The user selected another row (the grid's click).
    void RowSelected();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Follow(bool listChanged);

    TParamGrid& FGrid;
    TParamGridModel* FModel;
    bool FFollowing = false;
};
