#pragma once
// The common face of the parameter editors: a parameter shown in the controls, and one made from them.
#include "TDialogForm.h"
#include "TOrderedParamString.h"

class TFormAbstructParamEdit : public TDialogForm {
    Q_OBJECT
public:
    using TDialogForm::TDialogForm;
    // Valid after the dialog closed with OK.
    virtual TOrderedParamString GetParam() const = 0;
    // Called before the dialog is shown.
    virtual void SetParam(const TOrderedParamString& param) = 0;
};
