#pragma once
// The schedule: rows naming a project, the CSV its runs write, how they write it and when they run;
// kept in a ".kpg" INI file.
#include "TBasicTask.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TTimerProjectItem {
public:
    TTimerProjectItem(const QString& klxFilename, const QString& csvFilename,
                      std::unique_ptr<TBasicTask> task, int saveType, int csvFileEncoding);
    virtual ~TTimerProjectItem() = default;

    const QString& GetKlxFilename() const { return klxFilename_; }
    const QString& GetCsvFilename() const { return csvFilename_; }
    const TBasicTask* GetTask() const { return task_.get(); }
    // 0 append ("追記"), 1 overwrite ("上書き"): the opposite of the main program's save modes.
    int GetSaveType() const { return saveType_; }
    // 0 the system code page, 1 UTF-8.
    int GetCsvFileEncoding() const { return csvFileEncoding_; }
    // Unique for the life of the process, so a queued row that was deleted or replaced is known.
    quint64 GetId() const { return id_; }

    std::unique_ptr<TTimerProjectItem> Clone() const;

private:
    QString klxFilename_;
    QString csvFilename_;
    std::unique_ptr<TBasicTask> task_;
    int saveType_;
    int csvFileEncoding_;
    quint64 id_;
};

class TTimerProject {
public:
    virtual ~TTimerProject() = default;

    void Clear();
    void Add(std::unique_ptr<TTimerProjectItem> item);
    // An index at or above the count appends.
    void Insert(int index, std::unique_ptr<TTimerProjectItem> item);
    void Delete(const TTimerProjectItem* item);
    void DeleteAt(int index);
    QList<TTimerProjectItem*> GetItems() const;
    int Count() const { return int(items_.size()); }
    // The row with that identity, null when it is gone.
    TTimerProjectItem* FindById(quint64 id) const;

    static QString GetFileExtension() { return QStringLiteral(".kpg"); }

    // Raise EIniFileException when the file cannot be written; the old file then stays as it was.
    void SaveToFile(const QString& path) const;
    // The rows in memory are gone even when reading fails.
    void LoadFromFile(const QString& path);

private:
    std::vector<std::unique_ptr<TTimerProjectItem>> items_;
};
