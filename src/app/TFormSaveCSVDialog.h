#pragma once
// The question before a save into an existing CSV file: overwrite or append, and whether to copy the
// old file first.
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QRadioButton;

class TFormSaveCSVDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFormSaveCSVDialog(QWidget* owner = nullptr);

    void SetFileName(const QString& path);
    // 0 selects overwrite, 1 append; other values change nothing.
    void SetSaveMode(int mode);
    // 0 overwrite, 1 append.
    int GetSaveMode() const;
    void SetMakeBackup(bool backup);
    bool GetMakeBackup() const;

private:
    QPlainTextEdit* Memo1;
    QRadioButton* RadioOverwrite;
    QRadioButton* RadioAppend;
    QCheckBox* CheckBoxBackup;
};
