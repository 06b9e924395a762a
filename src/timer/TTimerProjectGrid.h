#pragma once
// The schedule list of the main window: one line per row, its project file and the text of its rule,
// read from the schedule in place. It also keeps the copied row for paste.
#include "TTimerProject.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <memory>

class TTimerProjectModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTimerProjectModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetProject(const TTimerProject* project);
    // The schedule changed.
    void Refresh();

    // An empty schedule keeps one blank line.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const TTimerProject* FProject = nullptr;
    int FRows = 0;
};

class TTimerProjectGrid : public QTableView {
    Q_OBJECT
public:
    explicit TTimerProjectGrid(QWidget* parent = nullptr);
    ~TTimerProjectGrid() override;

    void SetProject(TTimerProject* project);
    // Reads the schedule again; the current line stays where it is.
    void Refresh();
    // The row of the current line, null on the blank line of an empty schedule. Owned by the schedule.
    TTimerProjectItem* GetSelectedItem() const;
    // The current line (0 for the first row), -1 for none.
    int GetCurrentRow() const;
    void SetCurrentRow(int row);
    // Keeps a copy of the selected row; false (and nothing kept) when no row is selected.
    bool CopySelected();
    bool CanPaste() const { return FCopiedItem != nullptr; }
    // Appends a copy of the kept row and makes it current.
    void Paste();

private:
    TTimerProject* FProject = nullptr;
    TTimerProjectModel* FModel;
    std::unique_ptr<TTimerProjectItem> FCopiedItem;
};
