/*
 * Tells the user what clearing the settings removes and does it when OK is clicked. The
 * constructor fills a read-only memo and takes the default associator; ActionOkExecute passes that
 * to ClearSettings with the extension and the settings file, then reports the outcome.
 */
#include "TFormSettingClear.h"

#include "Help.h"
#include "UserInteraction.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TFormSettingClear::TFormSettingClear(QWidget* owner, const QString& ext, const QString& settingsFile)
    : TDialogForm(owner), FExt(ext), FSettingsFile(settingsFile), FAssociate(DefaultFileAssociator()) {
    setObjectName(QStringLiteral("FormSettingClear"));
    setWindowTitle(QStringLiteral("設定の削除"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("全般設定を削除します。\n\n"
                                       "1. 設定ファイル(最近使ったファイルの一覧を含む)を削除します。\n"
                                       "2. 関連づけ削除プログラムを起動します(現在のユーザーとすべてのユーザーの関連づけ)。"));
    QDialogButtonBox* buttons = MakeButtons(HelpPage::SettingClear);
    SetHint(OkButton(), QStringLiteral("設定を削除|設定を削除します。"));
    SetHint(buttons->findChild<QPushButton*>(QStringLiteral("BtnCancel")),
            QStringLiteral("キャンセル|前の画面に戻ります。"));
    connect(OkButton(), &QPushButton::clicked, this, &TFormSettingClear::ActionOkExecute);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addWidget(buttons);
    layout->addWidget(StatusBar());
    const QFontMetrics fm(Memo1->font());
    // Sections count from 0 and the blank line is section 1, so section 3 is the step that starts
    // with "2.", the widest line. Change the index along with the text.
    Memo1->setMinimumWidth(fm.horizontalAdvance(Memo1->toPlainText().section(QLatin1Char('\n'), 3, 3)) + 40);
    Memo1->setFixedHeight(fm.lineSpacing() * 5 + 16);
    setFixedSize(sizeHint());
}

void TFormSettingClear::ActionOkExecute() {
    if (ClearSettings(FAssociate, this, FExt, FSettingsFile))
        UserInteraction().ShowInformation(
            QStringLiteral("全般設定を削除しました。\n"
                           "設定ファイル(最近使ったファイルの一覧を含む)と関連づけを削除しました。"));
    else
        UserInteraction().ShowWarning(
            QStringLiteral("設定ファイル「%1」を削除できませんでした。").arg(FSettingsFile));
    // The dialog closes after a failure as well, so an accepted result does not prove that the
    // file is gone.
    accept();
}
