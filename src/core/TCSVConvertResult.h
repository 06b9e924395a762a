#pragma once
// The rows of one conversion run, with the column letters and the header row the result grid shows.
#include "TCsvSorter.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class TCSVConvertResult;

namespace Csv {
class TCsvSaveFile;
}

// Told when the table's columns change. The table keeps a plain pointer: a listener that goes first
// removes itself.
class TCSVConvertResultEventHandler {
public:
    virtual ~TCSVConvertResultEventHandler() = default;
    virtual void OnRowsChanged(TCSVConvertResult& table) = 0;
    virtual void OnColumnsChanged(TCSVConvertResult& table) = 0;
};

class TCSVConvertResult {
public:
    using TRow = TCsvSorter::TRow;
    using TRows = std::vector<TRow>;

    TCSVConvertResult();
    virtual ~TCSVConvertResult();

    TCSVConvertResult(const TCSVConvertResult&) = delete;
    TCSVConvertResult& operator=(const TCSVConvertResult&) = delete;

    // Not owned; adding one twice holds it once.
    void AddEventHandler(TCSVConvertResultEventHandler* handler);
    // A listener that goes before the table takes itself off.
    void RemoveEventHandler(TCSVConvertResultEventHandler* handler);

    // Names the columns A, B, ... and tells every listener.
    void SetColumnCount(int count);
    static std::vector<QString> MakeColumnNames(int count);
    void SetHeader(const std::vector<QString>& header);
    const std::vector<QString>& GetHeader() const { return FHeader; }

    // Appends copies without telling the listeners; the caller repaints.
    void AddRows(const TRows& rows);

    int GetRowCount() const { return int(FRows.size()); }
    int GetColCount() const { return int(FColumnNames.size()); }
    // The cells of one row, made on each call; empty outside the table.
    TRow GetRow(int index) const;

    // Grid row 0 is the column letters, 1 the header, 2 on the table rows; anything outside the
    // stored cells is empty.
    QString GetCellText(int column, int gridRow) const;

    void Sort(const std::vector<TCsvSorter::TSortInfo>& keys);

    static std::vector<std::vector<QString>> ToStringArray(const TRows& rows);

    // Writes the header and then every row through an opened-here writer; whether the header goes
    // into the file is the writer's choice. False when the file could not be opened, written or
    // completed. The table is not changed.
    bool SaveCsv(Csv::TCsvSaveFile& writer, bool isNewFile, bool writeColumnNames) const;
    // How many threads SaveCsv encodes the rows on (ConversionThreadCount() unless set).
    void SetThreadCount(int count) { FThreadCount = count; }

private:
    // A stored row: its cell count and the end of each cell's text (uint32 each: a byte offset,
    // with kWide set for a cell kept in UTF-16), then the texts back to back, padded to 4 bytes. A
    // cell of Latin-1 letters alone (dates, numbers, addresses) is kept a byte a letter, any other in
    // UTF-16 at an even offset. Kept in large blocks, this costs about the text itself, where a
    // QString per cell costs more than twice that.
    class TRowView {
    public:
        static constexpr std::uint32_t kWide = 0x80000000u;
        explicit TRowView(const std::byte* data);
        size_t size() const { return FCount; }
        QAnyStringView operator[](size_t column) const;

    private:
        size_t FCount;
        const std::uint32_t* FEnds;
        const std::byte* FText;
    };

    std::byte* Allocate(size_t bytes);

    // Where each row starts, in table order; sorting moves only these.
    std::vector<const std::byte*> FRows;
    std::vector<std::unique_ptr<std::byte[]>> FBlocks;
    std::byte* FFree = nullptr; // the unused rest of the block rows are being added to
    size_t FFreeSize = 0;
    std::vector<QString> FColumnNames;
    std::vector<QString> FHeader;
    std::set<TCSVConvertResultEventHandler*> FEventHandlers;
    int FThreadCount = 0;
};
