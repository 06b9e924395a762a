#pragma once
// The CSV file the rows of a run are saved in: rows to lines, spreadsheet column letters, and the
// writer of one file (code page, byte-order mark, overwrite or append, backup copy).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TRunRecord;
namespace Platform {
class TSafeFileWriter;
}
class TAppendMeasure;

namespace Csv {

using TCells = std::vector<QString>;
using TRows = std::vector<TCells>;

class TCsvUtility {
public:
    enum TCellQuotation {
        cqDefault = 0, // quoted only when needed (control characters, blank, quote, comma)
        cqAll = 1,
        cqBlank = 2, // every non-empty cell quoted
        cqNone = 3,
    };

    // Columns with a letter name, A to XFD.
    static constexpr int MAX_COL_COUNT = 16384;

    // One row as one line, without its line end. Inside a cell NULs are dropped and every line break
    // becomes LinefeedCode.
    static QString RowToText(const TCells& Cells, const QString& LinefeedCode, TCellQuotation CellQuotation);
    static QString CommaTextAllQuote(const QStringList& Strings);
    static QString CommaTextBlankQuote(const QStringList& Strings);
    static QString CommaTextNonQuote(const QStringList& Strings);

    // The letters of a 0-based column index ("A", "Z", "AA" ...); empty outside 0..MAX_COL_COUNT-1.
    static QString GetColName(int Index);

    class TColumnName {
    public:
        static QString Get(int Index) { return GetColName(Index); }
    };

    // The index of column letters ("A" 0, "AA" 26); -1 for anything but A to Z or past XFD.
    static int GetColIndex(const QString& Name);
    // Prefix + letters + Suffix for the first Count columns.
    static QStringList GetColNames(int Count, const QString& Prefix = QString(),
                                   const QString& Suffix = QString());
    // The letters of all MAX_COL_COUNT columns, made once until ClearAllColNames.
    static const QStringList& GetAllColNames();
    static void ClearAllColNames();
    // Rows as CSV text in cqDefault, every line ended by CR LF.
    static QString CsvToText(const TRows& Rows);
    // Writes the rows in the ANSI code page, overwriting (NewFile) or appending; the first row only
    // goes into a new or empty file. False when the file cannot be written.
    static bool SaveToFile(const QString& FileName, const TRows& Rows, const QString& LinefeedCode,
                           bool NewFile);
    // Reads a CSV file whole; raises EInOutError "CSVファイルの読み込みに失敗しました。".
    static TRows LoadFromFile(const QString& FileName);
};

// A CSV text read whole into rows of equal length.
class TCsv {
public:
    // The rows from HeaderLine (0-based) on, decoded by the detected encoding. False with the error
    // message kept when the file cannot be read or parsed.
    bool LoadFromFile(const QString& FileName, int HeaderLine = 0);
    bool LoadFromString(const QString& Text, int HeaderLine = 0);
    // The parser: quoted cells with doubled quotes, commas, LF line ends. Raises EArgumentException
    // for a negative HeaderLine and EInOutError for a text too large to hold.
    void ReadData(const QString& Text, int HeaderLine);
    // The file's text; raises EInOutError "ファイルの読み込みに失敗しました。<path>".
    static QString ReadFile(const QString& FileName);

    int GetRowCount() const { return static_cast<int>(FRows.size()); }
    int GetColCount() const { return FRows.empty() ? 0 : static_cast<int>(FRows.front().size()); }
    // Empty outside the table.
    QString GetCell(int Row, int Col) const;
    TCells GetRow(int Row) const;
    const TRows& GetRows() const { return FRows; }
    const QString& GetErrorMessage() const { return FErrorMessage; }

    // Bounds on what one file may make the reader hold.
    static constexpr qsizetype MaxCells = 20'000'000;

private:
    TRows FRows;
    QString FErrorMessage;
};

// Twin of the result table's sorter over plain rows.
struct TSortInfo {
    int Row = 0;   // the column compared
    int Order = 0; // 0 ascending, 1 descending
    bool operator==(const TSortInfo&) const = default;
};

class TSorter {
public:
    // -1 when a goes before b, 1 when after, 0 when the keys do not tell them apart.
    static int Compare(const std::vector<TSortInfo>& Keys, const TCells& A, const TCells& B);
    // Stable; with FirstLineIsTitle the first row stays first.
    static void Sort(const std::vector<TSortInfo>& Keys, TRows& Rows, bool FirstLineIsTitle);
    static QString SaveToString(const std::vector<TSortInfo>& Keys);
    static std::vector<TSortInfo> LoadFromString(const QString& Text);
};

class TStringDynArrayUtility {
public:
    static bool Equals(const TCells& A, const TCells& B) { return A == B; }
};
class TStringDynArrayArrayUtility {
public:
    static bool Equals(const TRows& A, const TRows& B) { return A == B; }
};
class TSortInfoDynArrayUtility {
public:
    static bool Equals(const std::vector<TSortInfo>& A, const std::vector<TSortInfo>& B) { return A == B; }
};

// Writes rows into one CSV file. Rows end in CR LF; line breaks inside cells become LinefeedCode.
//
// Every save is kept in a run record (TRunRecord) until it is complete, so no end of the process
// leaves half a save: an overwrite goes to a temporary file that replaces the old one only when Close
// finds every row written and on the disk; a new file is put in place only where no file appeared
// meanwhile (one that did is appended to instead); an append that fails is cut back to the length the
// file had before, and one cut off by a kill or a power cut is cut back by the next save to the file,
// before that save copies or writes anything, as long as the file still holds exactly what the append
// wrote. An append goes on in the encoding the file already has: UTF-8 when it starts with the UTF-8
// mark, the ANSI code page otherwise. A file the user may not write is never replaced.
class TCsvSaveFile {
public:
    // CodePage: 0 the ANSI code page, 65001 UTF-8 (with a byte-order mark at the start of a new file).
    TCsvSaveFile(const QString& FileName, const QString& LinefeedCode, uint16_t CodePage,
                 TCsvUtility::TCellQuotation CellQuotation = TCsvUtility::cqDefault);
    ~TCsvSaveFile();
    TCsvSaveFile(const TCsvSaveFile&) = delete;
    TCsvSaveFile& operator=(const TCsvSaveFile&) = delete;

    // Copies an existing file to the same name with the extension ".bak" (a file already named so
    // gets ".bak" added instead, so it never overwrites itself). True when there was nothing to copy
    // or the copy succeeded; a failed copy leaves the old backup as it was.
    bool Backup();
    // The path Backup copies to.
    static QString BackupFileName(const QString& FileName);
    // The record the save is kept in, with the after-tasks that follow it; not owned. Without one
    // the writer keeps a record of its own.
    void SetRunRecord(TRunRecord* Record) { FRecord = Record; }
    // The whole save: Open, Rows writing the rows through Write, Close. An append has Rows write
    // twice, the first time only to measure what it adds, so that the record knows the bytes before
    // the first goes in; a new file whose name was taken meanwhile is appended to instead.
    using TRowWriter = std::function<bool(TCsvSaveFile&)>;
    bool Save(bool IsNew, const TRowWriter& Rows);
    // Creates the file (IsNew, or when it does not exist) or opens it for appending. False when it
    // cannot be created or opened. Appending to a file in the other encoding shows a warning and
    // switches the code page to the file's. An append opened so, without its rows known ahead, is
    // cut back after a kill whenever the bytes before it are still the same.
    bool Open(bool IsNew);
    // Writes the rows from the first, or from the second when the first is the row of names and it
    // is not to be written (WriteFirstLine). False at the first row that cannot be written.
    bool Write(const TRows& Rows, bool FirstLineIsRowName, bool WriteRowName);
    bool Write(const TCells& Cells);
    // Writes Count rows, Row(i) giving row i, as many calls of Write(const TCells&) would; an
    // Exception Row raises fails the row like one that cannot be encoded. On more than one thread
    // blocks of neighbouring rows are encoded side by side and written in order, and Row is called
    // on several threads at once.
    bool Write(int Count, const std::function<TCells(int)>& Row, int Threads);
    // The bytes Write(const TCells&) writes for the row; raises Exception when the row cannot be
    // encoded. Reads only the settings, so several threads may call it at once.
    QByteArray EncodeRow(const TCells& Cells) const;
    bool Write(const QStringList& Strings);
    // The text in the file's code page.
    bool Write(const QString& Text);
    bool Write(const QByteArray& Bytes);
    static bool WriteFirstLine(bool FileIsNew, bool FirstLineIsRowName, bool WriteRowName);
    void WritePreamble();
    // Ends the save. False when the file could not be completed; the file is then as it was.
    bool Close();
    // From the moment Close completes the file, signals are held (Platform::HoldInterrupts) for the
    // caller's after-tasks; a completion that fails lets them go again.
    void HoldInterruptsOnCompletion() { FHoldOnCompletion = true; }
    // The system's reason for the last failure of Backup, Open, Write or Close.
    const QString& GetErrorString() const { return FErrorString; }
    // What the save did about earlier saves that did not end (undone, finished, left alone), for
    // the run's log.
    const QStringList& GetNotes() const { return FNotes; }

    void SetLinefeedCode(const QString& Value) { FLinefeedCode = Value; }
    QString GetLinefeedCode() const { return FLinefeedCode; }
    uint16_t GetCodePage() const { return FCodePage; }
    bool IsNewFile() const { return FIsNewFile; }
    TCsvUtility::TCellQuotation GetCellQuotation() const { return FCellQuotation; }
    void SetCellQuotation(TCsvUtility::TCellQuotation Value) { FCellQuotation = Value; }
    const QString& GetFileName() const { return FFileName; }
    // Cells written with characters the code page cannot hold (they became "?"), and the first row
    // that had one, counted from 1 over the rows this writer wrote (0 when none).
    int GetLostCellCount() const;
    qint64 GetFirstLostRow() const;
    // The warning for the run's messages when characters were lost, else empty.
    QString LostCharactersWarning() const;

private:
    // EncodeRow that notes the cells that lost characters; Row counts from 1.
    QByteArray EncodeNotingLoss(const TCells& Cells, qint64 Row) const;
    bool OpenFor(bool IsNew, const TRowWriter* Rows);
    bool Create(bool Replace);
    bool OpenAppend(const TRowWriter* Rows);
    void UseEncodingOf(int fd);
    bool Fail(const QString& reason);
    // Writes what Encode returns; fails with the message of the Exception it raises.
    bool WriteEncoded(const std::function<QByteArray()>& Encode);
    // Writes the appended bytes held back; all, or those up to a multiple of the record's chunk.
    bool Flush(bool all);
    void ResetCounts();
    void Note(const QStringList& lines) { FNotes << lines; }
    TRunRecord& Record();

    QString FFileName;
    std::unique_ptr<Platform::TSafeFileWriter> FNewFile; // overwrite, or a file made anew
    bool FNameTaken = false;                             // a new file's name was taken meanwhile
    int FAppendFd = -1;                                  // append, locked
    bool FAppending = false;                             // its record is begun: bytes may go in
    qint64 FAppendPos = 0;                               // where the bytes held back go
    QByteArray FPending;                                 // appended bytes held back
    std::unique_ptr<TAppendMeasure> FMeasure;            // set while an append measures its rows
    TRunRecord* FRecord = nullptr;
    std::unique_ptr<TRunRecord> FOwnRecord;
    TRunRecord* FActiveRecord = nullptr; // the record of the open save
    QString FLinefeedCode;
    uint16_t FCodePage;
    bool FIsNewFile = true;
    TCsvUtility::TCellQuotation FCellQuotation;
    bool FFailed = false;  // a write failed since Open
    bool FHoldOnCompletion = false;
    qint64 FStartSize = 0; // append: the file's size before the save
    qint64 FPassBytes = 0; // bytes given to Write since Open, or since measuring
    QString FErrorString;
    QStringList FNotes;
    qint64 FRowsEncoded = 0;
    // Rows are encoded on several threads at once.
    mutable std::mutex FLossMutex;
    mutable int FLostCells = 0;
    mutable qint64 FFirstLostRow = 0;
};

// A CSV file whose first row names the columns.
class ICSVData;
class TCSVParser {
public:
    // Reads the file with its header at HeaderLine; problems are reported by ICSVData::IsOk.
    static std::shared_ptr<ICSVData> LoadFromFile(const QString& FileName, int HeaderLine = 0);
};

// Column name -> index; the first column of a name wins.
class THeader {
public:
    explicit THeader(const TCells& Names);
    // -1 when no column has that name.
    int IndexOf(const QString& Name) const;
    bool Contains(const QString& Name) const { return IndexOf(Name) >= 0; }

private:
    std::map<QString, int> FIndexes;
};

class TRow {
public:
    TRow(std::shared_ptr<const THeader> Header, TCells Cells)
        : FHeader(std::move(Header)), FCells(std::move(Cells)) {}
    // Empty for a column the row does not have.
    QString GetCell(int Index) const;
    QString GetCell(const QString& Name) const;

private:
    std::shared_ptr<const THeader> FHeader;
    TCells FCells;
};

class ICSVData {
public:
    virtual ~ICSVData() = default;
    // Rows after the header.
    virtual int GetRowCount() const = 0;
    virtual TRow GetRow(int Index) const = 0;
    virtual QString GetErrorMessage() const = 0;
    virtual bool IsOk() const = 0;
    // True when the header has every one of the names.
    virtual bool IsHeaderContains(const QStringList& Names) const = 0;
    virtual std::vector<TRow> Rows() const = 0;
};

class TCSVData : public ICSVData {
public:
    explicit TCSVData(const TCsv& Csv);
    int GetRowCount() const override { return static_cast<int>(FRows.size()); }
    TRow GetRow(int Index) const override;
    QString GetErrorMessage() const override { return FErrorMessage; }
    bool IsOk() const override { return FErrorMessage.isEmpty(); }
    bool IsHeaderContains(const QStringList& Names) const override;
    std::vector<TRow> Rows() const override;

private:
    std::shared_ptr<const THeader> FHeader;
    TRows FRows;
    QString FErrorMessage;
};

} // namespace Csv
