#pragma once
// The dialog in which the user picks the column of a sort key.
#include <QDialog>
#include <QStringList>

class QTreeView;
class TSortFieldModel;

class TFormCsvSortFieldSelect : public QDialog {
    Q_OBJECT
public:
    // Without field names every column A to XFD is offered.
    TFormCsvSortFieldSelect(QWidget* owner, const QStringList& fieldNames);
    ~TFormCsvSortFieldSelect() override;

    // Selects the row of the column, or "(なし)" when there is no such row.
    void SetSelectedColumn(int column);
    // -1 for "(なし)", -2 when nothing is selected.
    int GetSelectedColumn() const;

private:
    QTreeView* FList;
    TSortFieldModel* FModel;
};
