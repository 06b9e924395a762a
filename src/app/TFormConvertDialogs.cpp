/*
 * Asks the user where and how the CSV file or the log is to be saved. The CSV methods take their
 * presets from the reference parameters, show a modal dialog and write the answers back only after
 * an accept, so a cancel leaves the caller's values as they were. The file dialog is built by a
 * function of its own, which adds the encoding box that GetCsvFileName reads back by object name.
 */
#include "TFormConvertDialogs.h"

#include "TFormSaveCSVDialog.h"
#include "UserInteraction.h"
#include "WindowHelpers.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

QStringList CsvEncodingNames() {
    return {QStringLiteral("ANSI"), QStringLiteral("UTF-8")};
}

std::unique_ptr<QFileDialog> MakeCsvFileDialog(QWidget* owner, const QString& path, int encoding) {
    // The file dialog of Qt, with the encoding choice below its file type.
    auto dialog = std::make_unique<QFileDialog>(owner, QStringLiteral("名前を付けて保存"), path,
                                                QStringLiteral("CSVファイル(*.csv)"));
    dialog->setObjectName(QStringLiteral("SaveTextFileDialog1"));
    // A native dialog has no Qt layout that could take the encoding row added below.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    auto* combo = new QComboBox(dialog.get());
    combo->setObjectName(QStringLiteral("ComboBoxEncoding"));
    combo->addItems(CsvEncodingNames());
    // Index 1 is UTF-8; every other value, such as -1 or 2, selects ANSI.
    combo->setCurrentIndex(encoding == 1 ? 1 : 0);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        // Read before the label goes in, so that label and box share one new row below the
        // existing ones.
        const int row = grid->rowCount();
        auto* label = new QLabel(QStringLiteral("文字コード(&E):"), dialog.get());
        label->setBuddy(combo);
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row, 1);
    }
    return dialog;
}

bool TFormConvertDialogs::GetCsvFileName(QString& path, int& encoding) {
    const std::unique_ptr<QFileDialog> dialog = MakeCsvFileDialog(FOwner, path, encoding);
    const int result = dialog->exec();
    // Done before the result is looked at, so the focus comes back after a cancel too.
    Gui::ReturnFocus(FOwner);
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    path = dialog->selectedFiles().first();
    // The name must stay the one given in MakeCsvFileDialog, since the pointer is used unchecked.
    encoding = dialog->findChild<QComboBox*>(QStringLiteral("ComboBoxEncoding"))->currentIndex();
    return true;
}

bool TFormConvertDialogs::AskSaveMode(const QString& path, int& mode, bool& backup) {
    TFormSaveCSVDialog dialog(FOwner);
    dialog.SetSaveMode(mode);
    dialog.SetMakeBackup(backup);
    dialog.SetFileName(path);
    const int result = dialog.exec();
    Gui::ReturnFocus(FOwner);
    if (result != QDialog::Accepted)
        return false;
    mode = dialog.GetSaveMode();
    backup = dialog.GetMakeBackup();
    return true;
}

bool TFormConvertDialogs::GetLogFileName(QString& path) {
    return UserInteraction().GetSaveFileName(
        QString(), QStringLiteral("テキストファイル(*.txt);;すべてのファイル(*)"), path);
}
