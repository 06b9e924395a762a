#pragma once
// The conversion window: the face of one run in a window. It shows the rows in the result grid as
// the mails go through, the log below them and the progress in its status bar, lets the user cancel,
// and saves the CSV; in an unattended run it saves by itself and closes. The run's logic is
// TConvertRun's, shared with the unattended run without a display.
#include "TConvertRun.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QToolButton;
class TFormConvertDialogs;
class TItemGrid;

class TFormConvert : public QMainWindow, private IConvertRunView {
    Q_OBJECT
public:
    // Takes the run and the dialogs; the window frees itself once closed.
    TFormConvert(QWidget* owner, std::unique_ptr<TConvertRun> run,
                 std::unique_ptr<TFormConvertDialogs> dialogs);
    ~TFormConvert() override;

    // The main window's save options: preset the file dialog and take the choices made for an
    // existing file. Not owned; they must outlive the window.
    void SetSaveParam(TCSVSaveParam* saveParam) { FSaveParam = saveParam; }
    // Opens the project settings dialog; the settings button stays disabled without it.
    void SetConfigProject(std::function<void()> open);
    // Runs the conversion to its end; in an unattended run it saves and closes the window.
    void Run();

    TConvertRun& ConvertRun() { return *FRun; }
    TItemGrid& ItemGrid() { return *FItemGrid; }
    // The exit status of the unattended run this window ended.
    int GetExitCode() const { return FExitCode; }

    // Told when the run starts, when it ends (failed or not), and when the window closes.
    std::function<void()> OnStarted;
    std::function<void(bool failed)> OnEnded;
    std::function<void(TFormConvert*)> OnFinished;
    // An unattended run that did not save: the program goes on as an ordinary one.
    std::function<void(int exitCode)> OnUnattendedEnded;
    // The unattended run touches no mail or file any more: other runs may go on.
    std::function<void()> OnUnattendedReleaseLock;
    // Lines the log starts with when the run begins: what was done about earlier runs.
    void SetNotes(const QStringList& lines) { FNotes = lines; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QStringList FNotes;
    // IConvertRunView
    void AddLog(const QString& text) override;
    void SetStatusText(const QString& text) override;
    void SetMailCount(int count) override;
    void StepProgress(int position, int count) override;
    void ResultChanged() override;
    void RunEnded(bool failed) override;

    QAction* MakeAction(const char* name, const QString& caption, const QString& hint);
    void RunSteps();
    void EndRun();
    void AdjustRowHeights();
    void ConfigProjectCommand();
    void SaveCommand();
    void SaveLog();
    // A close asked for while the run was busy is carried out once it is not.
    void CloseIfRequested();

    std::unique_ptr<TConvertRun> FRun;
    std::unique_ptr<TFormConvertDialogs> FDialogs;
    TCSVSaveParam* FSaveParam = nullptr;
    std::function<void()> FConfigProject;
    TItemGrid* FItemGrid;
    QSplitter* FSplitter;
    QPlainTextEdit* MemoMessage;
    QLabel* FStatusText;
    QProgressBar* ProgressBar1;
    QToolButton* BtnSave;
    QToolButton* BtnClose;
    QAction *ActionConfigProject, *ActionSave, *ActionCancel, *ActionCloseConvertForm;
    // Run or a command of this window is on the call stack; window messages run inside them, and a
    // close must wait until they return.
    int FDepth = 0;
    bool FEnded = false;
    bool FClosed = false;
    int FExitCode = TConvertRun::Done;
};
