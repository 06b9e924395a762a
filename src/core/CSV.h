#pragma once
// The CSV file the rows of a run are saved in: rows to lines, spreadsheet column letters, and the
// writer of one file (code page, byte-order mark, overwrite or append, backup copy).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QFileDevice;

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
};

// Writes rows into one CSV file. Rows end in CR LF; line breaks inside cells become LinefeedCode.
//
// An overwrite goes to a temporary file that replaces the old one only when Close finds every row
// written, and an append that fails cuts the file back to its last whole row, so a failed save
// never loses what the file held before.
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
    // or the copy succeeded.
    bool Backup();
    // The path Backup copies to.
    static QString BackupFileName(const QString& FileName);
    // Creates the file (IsNew, or when it does not exist) or opens it for appending. False when it
    // cannot be created or opened.
    bool Open(bool IsNew);
    // Writes the rows from the first, or from the second when the first is the row of names and it
    // is not to be written (WriteFirstLine). False at the first row that cannot be written.
    bool Write(const TRows& Rows, bool FirstLineIsRowName, bool WriteRowName);
    bool Write(const TCells& Cells);
    bool Write(const QStringList& Strings);
    // The text in the file's code page.
    bool Write(const QString& Text);
    bool Write(const QByteArray& Bytes);
    static bool WriteFirstLine(bool FileIsNew, bool FirstLineIsRowName, bool WriteRowName);
    void WritePreamble();
    // Ends the save. False when the file could not be completed; an overwrite then leaves the old
    // file as it was.
    bool Close();

    void SetLinefeedCode(const QString& Value) { FLinefeedCode = Value; }
    QString GetLinefeedCode() const { return FLinefeedCode; }
    uint16_t GetCodePage() const { return FCodePage; }
    bool IsNewFile() const { return FIsNewFile; }
    TCsvUtility::TCellQuotation GetCellQuotation() const { return FCellQuotation; }
    void SetCellQuotation(TCsvUtility::TCellQuotation Value) { FCellQuotation = Value; }
    const QString& GetFileName() const { return FFileName; }

private:
    QString FFileName;
    std::unique_ptr<QFileDevice> FFileStream;
    QString FLinefeedCode;
    uint16_t FCodePage;
    bool FIsNewFile = true;
    TCsvUtility::TCellQuotation FCellQuotation;
    bool FFailed = false; // a write failed since Open
    qint64 FGoodSize = 0; // append: the file's size after the last whole row
};

} // namespace Csv
