#pragma once
// The editor of a column that takes nothing from a mail: a blank column or a line-number column. Only
// its field name is given.
#include "TFormAbstructParamEdit.h"

class QLineEdit;

class TFormSpaceParamEdit : public TFormAbstructParamEdit {
    Q_OBJECT
public:
    // Row type 3 edits a line-number column, any other a blank column.
    TFormSpaceParamEdit(QWidget* owner, int rowType);

    TOrderedParamString GetParam() const override;
    void SetParam(const TOrderedParamString& param) override;

private:
    int FRowType;
    QLineEdit* EditFieldName;
};
