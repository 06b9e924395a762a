#pragma once
// What the main window does with a project, without widgets. The window keeps the project twice: the
// controls hold everything they show (Controls and the parameter grid here), and the project in
// memory holds what has no control (error mail, POP3 receive settings, body options). Saving, the test
// for unsaved changes and a run build a new project from the controls and take the rest from the
// project in memory. Messages and file dialogs go through the user-interaction interface, other
// dialogs through TFormMainDialogs.
#include "TCSVSaveParam.h"
#include "TCsvSorter.h"
#include "TLoadMailCondition.h"
#include "TParamGrid.h"
#include "Tmailtype.h"
#include "UndoActionList.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TFormMainDialogs;
class TSettingFile;

// The values the window's controls show.
struct TFormMainControls {
    int MailTypeIndex = 0;
    QString MailDirectory;
    bool ParamRepeat = false;
    // The load-date and header-filter frames.
    TLoadMailCondition LoadCondition;
    bool AfterMoveMail = false;
    int AfterMoveType = 0; // 0 to a folder, 1 to the trash, 2 delete
    QString AfterMoveDir;
    bool Sort = false;
    // CSV column of each key (the index into a run's rows), -1 for none.
    std::array<int, 3> SortColumns{-1, -1, -1};
    std::array<int, 3> SortOrders{0, 0, 0}; // 0 ascending, 1 descending
    bool ExitOutlook = false;
    bool AttachedFile = false;
    QString AttachedFileDir;
};

class TFormMainLogic {
public:
    static constexpr int kMaxParams = 16384;

    // Which parameter commands the selection allows.
    struct TParamActions {
        bool Edit = false, Remove = false, Copy = false, Up = false, Down = false;
        bool Undo = false, Redo = false, Sort = false, Order = false;
    };

    explicit TFormMainLogic(TFormMainDialogs& dialogs);
    ~TFormMainLogic();

    // Told when the controls were filled anew (new, open, dropped files), the project file changed,
    // or a status text is to be shown.
    std::function<void()> OnControlsLoaded;
    std::function<void()> OnProjectFileChanged;
    std::function<void(const QString&)> OnStatus;

    TFormMainControls Controls;
    TParamGrid& Grid() { return FGrid; }
    const TParamGrid& Grid() const { return FGrid; }
    TUndoActionList& UndoList() { return FUndoList; }
    TSettingFile& Project() { return *FProject; }
    QString GetProjectFile() const { return FProjectFile; }
    TCSVSaveParam& CsvSaveParam() { return FCsvSaveParam; }
    TMailType GetMailType() const;
    // The window title: the application title, " - " and the project's file name or "(無題)".
    QString Caption(const QString& appTitle) const;
    // The project's POP3 receiving is switched on.
    bool IsReceiveEnabled() const;

    // ---- project handling
    // Every control back to a new project's value (not the grid).
    void ClearControls();
    void NewProject();
    // False after the warning for a missing file. A project that cannot be read raises the reader's
    // exception; the window then keeps the previous project (the undo history is already gone).
    bool OpenProject(const QString& path);
    // The open dialog, the question about unsaved changes, then OpenProject.
    void OpenProjectDialog();
    std::unique_ptr<TSettingFile> MakeSettingFile() const;
    bool IsModified() const;
    bool SaveProject(const QString& path, bool paramsOnly);
    // 1 saved, 0 not saved (cancelled or refused), -1 the save failed.
    int SaveProjectAs(bool paramsOnly);
    int SaveProjectOverwrite();
    // The overwrite-save command: a failed overwrite offers the save dialog.
    void SaveOverwriteCommand();
    // The close question; false keeps the window open.
    bool CloseQuery();
    // The recent list entry at index (as the menu numbers it), after the question about unsaved changes.
    void OpenRecent(int index);
    // Project files are opened (after the question about unsaved changes), a ".DBX" file or a folder
    // becomes the mail location.
    void DropFiles(const QStringList& names);
    // Replaces the project in memory (for the project settings dialog's changes).
    void SetProject(std::unique_ptr<TSettingFile> project);

    // ---- parameter commands
    TParamActions GetParamActions() const;
    // Row type 0 a parameter, 2 a blank column, 3 a line-number column.
    void InsertParam(int rowType);
    void EditParam();
    void RemoveParam();
    void CopyParam();
    void UpParam();
    void DownParam();
    // Output order := list order.
    void ParamSort();
    void ParamSortEdit();
    void ParamsFromMail();
    void Undo();
    void Redo();
    // Replaces the whole list as one undoable step.
    void ReplaceParams(const std::vector<TOrderedParamString>& after);

    // ---- POP3
    // The settings dialog on the project's receive settings; the store of received UIDLs is kept.
    // Then, with receiving on, the offer to convert the received files. True when the settings
    // changed (the controls too, when the offer was taken).
    bool EditReceiveSettings();
    // Receives into the project's save folder, updating its UIDL store, and writes the project
    // file's POP3 sections back when it has one: 0 done, 1 cancelled, 2 failed or refused.
    int ReceiveMail(const std::function<void(const QString& text, bool detail)>& onLog = {});
    // Forgets every received UIDL: the next receive takes every mail on the server as new.
    void ClearReceiveLog();

    // ---- after-tasks, sort keys, attachments
    // Back to a new project's after-task, sort and attachment values.
    void ClearAfterMove();
    void ClearSort();
    void ClearAttachedFile();
    // The after-task a run of the project takes: moving, trashing or deleting the converted mail files
    // when the move box is on.
    void ApplyAfterTask(TSettingFile& project) const;
    std::vector<TCsvSorter::TSortInfo> GetSortKeys() const;
    void SetSortKeys(const std::vector<TCsvSorter::TSortInfo>& keys);
    void ClearSortKeys();
    // "(なし)" or the column letters followed by "列".
    QString SortKeyText(int key) const;
    // The column chooser for key 0 to 2; true when the key changed.
    bool SelectSortKey(int key);
    QString GetAttachedFileDir() const;
    void SetAttachedFileDir(const QString& folder);
    // The folder choosers; true when a folder was chosen.
    bool SelectAfterMoveDir();
    bool SelectAttachedFileDir();

private:
    void SetProjectFile(const QString& path);
    void Status(const QString& text);
    // Shows the limit message and answers false when the list is full.
    bool CanAddParam() const;
    // Appends as the new last column, undoably.
    void AddParam(const TOrderedParamString& added);

    TFormMainDialogs& FDialogs;
    TParamGrid FGrid;
    TUndoActionList FUndoList;
    std::unique_ptr<TSettingFile> FProject;
    QString FProjectFile;
    TCSVSaveParam FCsvSaveParam;
};
