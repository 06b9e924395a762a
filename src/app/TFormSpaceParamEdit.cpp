/*
 * Edits the field name of a line-number column or a blank column. The row type given to the
 * constructor selects the window title and the kind of parameter that GetParam builds. SetParam
 * fills the edit, and GetParam makes a parameter from what it then holds.
 */
#include "TFormSpaceParamEdit.h"

#include "Help.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TFormSpaceParamEdit::TFormSpaceParamEdit(QWidget* owner, int rowType)
    : TFormAbstructParamEdit(owner), FRowType(rowType) {
    setObjectName(QStringLiteral("FormSpaceParamEdit"));
    // Every row type other than rtLineNumber gets the blank-column title, the same split that
    // GetParam makes.
    setWindowTitle(rowType == TOrderedParamString::rtLineNumber ? QStringLiteral("行番号列")
                                                                : QStringLiteral("空列"));
    EditFieldName = new QLineEdit(this);
    EditFieldName->setObjectName(QStringLiteral("EditFieldName"));
    EditFieldName->setMinimumWidth(220);
    SetHint(EditFieldName, QStringLiteral("フィールド名|フィールド名"));
    auto* label = new QLabel(QStringLiteral("フィールド名(&F)"), this);
    label->setObjectName(QStringLiteral("Label2"));
    label->setBuddy(EditFieldName);

    QDialogButtonBox* buttons = MakeButtons(HelpPage::SpaceParamEdit);
    SetHint(OkButton(), QStringLiteral("|設定を保存する"));
    SetHint(buttons->findChild<QPushButton*>(QStringLiteral("BtnCancel")), QStringLiteral("|設定を中止する"));
    SetHint(buttons->findChild<QPushButton*>(QStringLiteral("BtnHelp")), QStringLiteral("|ヘルプを表示する"));
    connect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);

    auto* field = new QHBoxLayout;
    field->addWidget(label);
    field->addWidget(EditFieldName, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addStretch(1);
    layout->addWidget(buttons);
    layout->addWidget(StatusBar());
    setFixedSize(sizeHint());
}

// Builds a new parameter from the current text on each call; an empty name is passed on unchanged.
TOrderedParamString TFormSpaceParamEdit::GetParam() const {
    return FRowType == TOrderedParamString::rtLineNumber
               ? TOrderedParamString::CreateLineNumberParam(EditFieldName->text())
               : TOrderedParamString::CreateBlankParam(EditFieldName->text());
}

// Takes over the field name only. FRowType stays as constructed, so a parameter of the other kind
// does not change what GetParam builds.
void TFormSpaceParamEdit::SetParam(const TOrderedParamString& param) {
    EditFieldName->setText(param.GetFieldName());
}
