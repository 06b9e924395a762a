#pragma once
// The output-order editor: the user moves parameters from the left list to the right in the order in
// which their columns shall appear in the CSV file. The search order stays as it was.
#include "TDialogForm.h"
#include "TParamOrderEdit.h"

class QAction;
class TGridConvertParam;

class TFormEditParamOrder : public TDialogForm {
    Q_OBJECT
public:
    explicit TFormEditParamOrder(QWidget* owner);

    void SetList(const std::vector<TOrderedParamString>& params) { FEdit.SetList(params); }
    std::vector<TOrderedParamString> GetResult() const { return FEdit.GetResult(); }
    void ActionOkExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QString& caption, const QString& hint, const QKeySequence& key,
                        void (TParamOrderEdit::*move)());

    TParamOrderEdit FEdit;
    TGridConvertParam* FSourceGrid;
    TGridConvertParam* FOrderedGrid;
};
