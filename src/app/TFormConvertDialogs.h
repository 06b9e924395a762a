#pragma once
// The dialogs of the conversion window: the CSV file dialog with its encoding choice, the
// existing-file question and the log's file dialog. Tests derive from it to answer in their place.
#include "TConvertRun.h"

#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

class TFormConvertDialogs : public IConvertSaveDialogs {
public:
    explicit TFormConvertDialogs(QWidget* owner = nullptr) : FOwner(owner) {}
    virtual ~TFormConvertDialogs() = default;
    void SetOwner(QWidget* owner) { FOwner = owner; }

    bool GetCsvFileName(QString& path, int& encoding) override;
    bool AskSaveMode(const QString& path, int& mode, bool& backup) override;
    // Asks before an existing file is overwritten.
    virtual bool GetLogFileName(QString& path);

protected:
    QWidget* FOwner;
};

// The encoding names of the CSV file dialog, by encoding index.
QStringList CsvEncodingNames();
// The CSV file dialog, not yet shown; its encoding choice is the child "ComboBoxEncoding".
std::unique_ptr<QFileDialog> MakeCsvFileDialog(QWidget* owner, const QString& path, int encoding);
