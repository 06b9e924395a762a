/*
 * Asks how to save when the target file already exists, and whether to make a backup. The dialog
 * writes no file: it only holds the choices, and its widgets are their sole storage. The caller
 * sets the file name, mode and backup flag before running it, and reads mode and flag back after
 * it was accepted.
 */
#include "TFormSaveCSVDialog.h"

#include "Help.h"
#include "TDialogForm.h"
#include "TWindowProgram.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFormSaveCSVDialog::TFormSaveCSVDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FormSaveCSVDialog"));
    setWindowTitle(QStringLiteral("ファイルの保存"));
    auto* layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumSize(460, 150);
    layout->addWidget(Memo1, 1);

    auto* group = new QGroupBox(QStringLiteral("ファイルの保存方法(&T)"), this);
    group->setObjectName(QStringLiteral("RadioGroupSaveType"));
    group->setToolTip(QStringLiteral("ファイルの保存方法を選択します。"));
    auto* groupLayout = new QVBoxLayout(group);
    RadioOverwrite = new QRadioButton(QStringLiteral("上書き保存"), group);
    RadioOverwrite->setObjectName(QStringLiteral("RadioOverwrite"));
    RadioAppend = new QRadioButton(QStringLiteral("追加保存"), group);
    RadioAppend->setObjectName(QStringLiteral("RadioAppend"));
    // Radio buttons with the same parent exclude each other, so from here on exactly one of the
    // two is checked. GetSaveMode depends on that.
    RadioOverwrite->setChecked(true);
    groupLayout->addWidget(RadioOverwrite);
    groupLayout->addWidget(RadioAppend);
    layout->addWidget(group);

    CheckBoxBackup = new QCheckBox(QStringLiteral("バックアップファイルを作成する(&B)"), this);
    CheckBoxBackup->setObjectName(QStringLiteral("CheckBoxBackup"));
    CheckBoxBackup->setToolTip(QStringLiteral("保存する前に、既存のファイルのコピーを作成します。"));
    layout->addWidget(CheckBoxBackup);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("ヘルプ(&H)"));
    buttons->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("BtnHelp"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [] { Platform::ShowHelpPage(HelpPage::SaveCsv); });
    Gui::SetWindowHelp(this, HelpPage::SaveCsv);
    layout->addWidget(buttons);
    // The size is fixed once all widgets are in the layout. The message set later doesn't alter
    // it, because the text box scrolls.
    setFixedSize(sizeHint());
}

// The path is joined in as it is and not filled into a pattern, so a name containing "%1" is shown
// unchanged. Until this is called the message box is empty.
void TFormSaveCSVDialog::SetFileName(const QString& path) {
    Memo1->setPlainText(
        QStringList{QStringLiteral("「") + path + QStringLiteral("」は、すでに存在します。"), QString(),
                    QString(), QStringLiteral("上書き保存…既存のデータを削除し、新しいデータを登録します。"),
                    QString(), QStringLiteral("追加保存　…既存のデータの後ろに、新しいデータを登録します。"),
                    QString(), QStringLiteral("キャンセル…操作を中止します。")}
            .join(QLatin1Char('\n')));
}

// Checking one button unchecks the other. An unknown mode keeps the present choice, which is
// overwrite in a new dialog.
void TFormSaveCSVDialog::SetSaveMode(int mode) {
    if (mode == 0)
        RadioOverwrite->setChecked(true);
    else if (mode == 1)
        RadioAppend->setChecked(true);
}

// Only one button is asked: if overwrite isn't checked, append must be.
int TFormSaveCSVDialog::GetSaveMode() const {
    return RadioOverwrite->isChecked() ? 0 : 1;
}

void TFormSaveCSVDialog::SetMakeBackup(bool backup) {
    CheckBoxBackup->setChecked(backup);
}

bool TFormSaveCSVDialog::GetMakeBackup() const {
    return CheckBoxBackup->isChecked();
}
