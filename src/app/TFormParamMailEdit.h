#pragma once
// Building the parameter list while looking at a sample mail: the user selects the text that marks a
// value and adds a parameter with that key. Works on its own copy of the list, without undo.
#include "TDialogForm.h"
#include "TParamGrid.h"

#include <functional>

class QAction;
class QPlainTextEdit;
class TFormAbstructParamEdit;
class TGridConvertParam;

class TFormParamMailEdit : public TDialogForm {
    Q_OBJECT
public:
    // Shows an editor and answers whether it closed with OK; the default runs it modally.
    using TEditorRunner = std::function<bool(TFormAbstructParamEdit&)>;

    explicit TFormParamMailEdit(QWidget* owner);
    ~TFormParamMailEdit() override;

    void AppendParams(const std::vector<TOrderedParamString>& params);
    std::vector<TOrderedParamString> GetParams() const { return FGrid.GetList(); }
    // The mail shown as plain text, one line each, the caret at its start.
    void SetMailLines(const QStringList& lines);
    void SetEditorRunner(TEditorRunner runner) { FRunEditor = std::move(runner); }
    // The text selected in the mail as a key: the line breaks a selection carries become the ones
    // extraction sees, and trailing ones are dropped.
    QString SelectedKey() const;

    void ActionParamInsertExecute();
    void ActionParamUpdateExecute();
    void UpdateActions();

protected:
    // Closing asks whether the list is to be taken (OK), dropped (cancel) or kept open.
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QAction* MakeAction(const char* name, const QString& caption, const QString& hint);

    TParamGrid FGrid;
    TGridConvertParam* FParamGrid;
    QPlainTextEdit* FEditor;
    TEditorRunner FRunEditor;
    bool FClosing = false;
    QAction *ActionParamInsert, *ActionParamUpdate, *ActionParamDelete, *ActionParamUp, *ActionParamDown,
        *ActionFileClose, *ActionConfigFont, *ActionHelpShow;
};
