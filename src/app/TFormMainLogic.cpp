/*
 * Carries out the main window's commands on a project by turning control values into a project
 * object and back. OpenProject loads a file into a fresh project, copies it into Controls, the
 * grid and the CSV save options, and keeps the object as FProject for the values that have no
 * control. MakeSettingFile goes the other way, and both SaveProject and IsModified rest on it, so
 * the two functions must cover the same fields. Parameter edits record an undo action and then
 * change the grid; opening or starting a project empties that history. NewProject and OpenProject
 * replace the present state without asking, so a caller has to run CloseQuery first.
 */
#include "TFormMainLogic.h"

#include "CSV.h"
#include "Exceptions.h"
#include "TBasicMail.h"
#include "TCSVConverterMaker.h"
#include "TFormMainDialogs.h"
#include "TOrderedParamStringUndoAction.h"
#include "TSettingFile.h"
#include "Tappini.h"
#include "Tbasicmailparser.h"
#include "Tparamformconvert.h"
#include "UserInteraction.h"
#include "UtilityVclUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kProjectFilter = QStringLiteral("設定ファイル(*.KLX *.klx)");

// Compares without regard to case and looks only at what follows the last dot, so "a.b.klx" passes
// and "a.klx.ini" does not. SaveProjectOverwrite uses it to decide whether the file may be
// rewritten in place.
bool HasProjectExtension(const QString& path) {
    return QFileInfo(path).suffix().toUpper() == QLatin1String("KLX");
}

// Where a file dialog of an untitled project starts: the folder when it exists, else the home
// folder. A folder that is not there would become the dialog's file name.
QString StartFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}
} // namespace

// The dialogs object is kept by reference and must outlive this one. The conversion form's
// settings live in a shared instance, not in a member, so they are reset here explicitly.
TFormMainLogic::TFormMainLogic(TFormMainDialogs& dialogs)
    : FDialogs(dialogs), FProject(std::make_unique<TSettingFile>()) {
    ClearControls();
    TParamFormConvert::GetInstance().ResetDefaults();
}

// Defined here and not in the header because the header only forward-declares TSettingFile, and
// the unique_ptr needs the complete type to delete it.
TFormMainLogic::~TFormMainLogic() = default;

TMailType TFormMainLogic::GetMailType() const {
    return MailTypeFromComboIndex(Controls.MailTypeIndex);
}

QString TFormMainLogic::Caption(const QString& appTitle) const {
    // The two-argument arg() fills both places in one pass, so a "%1" inside a file name stays as
    // it is and is not taken for a placeholder.
    return QStringLiteral("%1 - %2").arg(
        appTitle, FProjectFile.isEmpty() ? QStringLiteral("(無題)") : QFileInfo(FProjectFile).fileName());
}

bool TFormMainLogic::EditReceiveSettings() {
    TMailReveiveConfig& project = *FProject->ReceiveConfig;
    // The dialog works on a copy, so a cancel leaves the project's settings as they were.
    TMailReveiveConfig work(project);
    if (!FDialogs.EditReceiveSettings(work))
        return false;
    // An emptied store would fetch every mail again into the conversion: only the clear command
    // forgets what was received.
    const TUidl received(*project.Uidl);
    project.Assign(work);
    project.Uidl->Assign(received);
    // The offer is made only when the controls differ from what receiving needs: mail type index 0
    // and the save folder as the location. Answering No or Cancel leaves the controls alone, but
    // the new settings have already been taken over, so the result is still true.
    if (project.Pop3Config.Enabled &&
        (Controls.MailTypeIndex != 0 || Controls.MailDirectory != project.SAVE_DIR) &&
        UserInteraction().Ask(QStringLiteral("メールの処理方法をメール受信設定に合わせますか？"),
                              IUserInteraction::Buttons::YesNoCancel,
                              IUserInteraction::Answer::Yes) == IUserInteraction::Answer::Yes) {
        Controls.MailTypeIndex = 0;
        Controls.MailDirectory = project.SAVE_DIR;
    }
    return true;
}

int TFormMainLogic::ReceiveMail(const std::function<void(const QString&, bool)>& onLog) {
    TMailReveiveConfig& settings = *FProject->ReceiveConfig;
    // Settings that do not validate give 2 before the receive window is opened, the same value as
    // a failed receive.
    const QString problem = settings.Validate();
    if (!problem.isEmpty()) {
        UserInteraction().ShowWarning(problem);
        return 2;
    }
    // A saved project records each received message at once (on the worker's thread, which alone
    // touches the store meanwhile), so a receive that stops leaves none to be fetched again.
    std::function<void()> record;
    // An untitled project has no file to write to, so record stays empty. Otherwise it reads
    // FProject and FProjectFile on the worker's thread, so neither may be replaced before the
    // receive has returned.
    if (!FProjectFile.isEmpty())
        record = [this] { FProject->SaveUidl(FProjectFile); };
    const int result = FDialogs.ReceiveMail(settings, onLog, record);
    // Done for every result, since a cancelled or failed receive may have added to the store as
    // well. A write error only warns: the value returned still tells how the receive itself ended.
    if (!FProjectFile.isEmpty()) {
        try {
            FProject->SavePop3Config(FProjectFile);
        } catch (const Exception& e) {
            UserInteraction().ShowWarning(e.Message());
        }
    }
    return result;
}

void TFormMainLogic::ClearReceiveLog() {
    // Empties the store in memory; the project file is not written here.
    FProject->ReceiveConfig->Uidl->Init();
    UserInteraction().ShowInformation(QStringLiteral("メール受信記録を初期化しました。"));
}

bool TFormMainLogic::IsReceiveEnabled() const {
    return FProject->ReceiveConfig->Pop3Config.Enabled;
}

// The callback runs on every call, also when the path is the same. NewProject, OpenProject and
// SaveProject call this before SetProject, so a handler sees the new path while FProject is still
// the previous project.
void TFormMainLogic::SetProjectFile(const QString& path) {
    FProjectFile = path;
    if (OnProjectFileChanged)
        OnProjectFileChanged();
}

// A null pointer keeps the present project. Otherwise the previous one is destroyed, and
// references obtained earlier through Project() must not be used any more.
void TFormMainLogic::SetProject(std::unique_ptr<TSettingFile> project) {
    if (project && project.get() != FProject.get())
        FProject = std::move(project);
}

void TFormMainLogic::Status(const QString& text) {
    if (OnStatus)
        OnStatus(text);
}

// ---- project handling

void TFormMainLogic::ClearControls() {
    // Only values are set here and no callback is raised; a caller that wants the window refreshed
    // raises OnControlsLoaded afterwards, as NewProject does.
    Controls.MailTypeIndex = 0;
    Controls.MailDirectory.clear();
    Controls.ParamRepeat = false;
    Controls.LoadCondition = TLoadMailCondition();
    ClearAfterMove();
    ClearSort();
    Controls.ExitOutlook = false;
    ClearAttachedFile();
}

void TFormMainLogic::NewProject() {
    ClearControls();
    FGrid.Clear();
    // The recorded actions refer to rows and values of the old list, so they cannot be kept once
    // the grid has been emptied.
    FUndoList.Clear();
    SetProjectFile(QString());
    // The window's CSV save options stay for the next save; the new project holds them too, so
    // that it counts as changed only once the user changes something.
    auto project = std::make_unique<TSettingFile>();
    project->CsvSaveParam = FCsvSaveParam;
    SetProject(std::move(project));
    TParamFormConvert::GetInstance().ResetDefaults();
    if (OnControlsLoaded)
        OnControlsLoaded();
}

bool TFormMainLogic::OpenProject(const QString& name) {
    if (!QFileInfo(name).isFile()) {
        UserInteraction().ShowWarning(QStringLiteral("ファイルが見つかりません。\r\n") + name);
        return false;
    }
    // The recent list and the caption must still find the file from another working folder.
    const QString path = QFileInfo(name).absoluteFilePath();
    const auto wait = Utility::VclUtils::CreateCursorHourGlass();
    FUndoList.Clear();
    Status(QStringLiteral("ファイルを読み込み中…"));
    UserInteraction().ProcessMessages();
    auto project = std::make_unique<TSettingFile>();
    // Loading comes before the first change to the controls and goes into a separate object, so an
    // exception here leaves Controls, the grid, FProject and FProjectFile untouched.
    project->Load(path);

    Controls.MailTypeIndex = MailTypeToComboIndex(project->MailType);
    Controls.MailDirectory = project->MailDirectory;
    FCsvSaveParam = project->CsvSaveParam;
    FGrid.Clear();
    FGrid.AppendList(project->Params(), true);
    // Parameter rows count from 1, so this selects the first parameter.
    FGrid.SetRow(1);
    Controls.LoadCondition = *project->GetLoadCondition();
    Controls.ParamRepeat = project->ParamRepeat;
    Controls.AfterMoveMail = project->AfterTaskMoveMail;
    Controls.AfterMoveType = project->AfterTaskMoveType;
    Controls.AfterMoveDir = project->AfterTaskMoveDir;
    SetSortKeys(project->SortInfos);
    Controls.ExitOutlook = project->ExitOutlook;
    TAppIni::GetInstance().AddRecentFile(path);
    TParamFormConvert::GetInstance().Load(path);
    SetProjectFile(path);
    SetProject(std::move(project));
    // The local project has been moved from by now, so the folder has to be read through FProject.
    SetAttachedFileDir(FProject->AttachedFileSaveDir);
    Status(QStringLiteral("ファイルを読み込みました。"));
    if (OnControlsLoaded)
        OnControlsLoaded();
    return true;
}

void TFormMainLogic::OpenProjectDialog() {
    QString path = FProjectFile.isEmpty() ? StartFolder(QStandardPaths::DesktopLocation) : FProjectFile;
    // The question about unsaved changes comes after the file choice, so cancelling the file
    // dialog asks nothing.
    if (UserInteraction().GetOpenFileName(QString(), kProjectFilter, path) && CloseQuery())
        OpenProject(path);
}

// Starts from a default project and copies field by field: first what the controls and the grid
// hold, then from FProject what has no control. A field added to TSettingFile must be copied here
// too, or a save would write its default value in place of the loaded one.
std::unique_ptr<TSettingFile> TFormMainLogic::MakeSettingFile() const {
    auto p = std::make_unique<TSettingFile>();
    p->MailDirectory = Controls.MailDirectory;
    for (const TOrderedParamString& param : FGrid.Items())
        p->AddParam(param);
    p->SetMailType(GetMailType());
    p->CsvSaveParam = FCsvSaveParam;
    p->ParamRepeat = Controls.ParamRepeat;
    p->SetLoadCondition(Controls.LoadCondition);
    ApplyAfterTask(*p);
    p->SortInfos = GetSortKeys();
    p->ExitOutlook = Controls.ExitOutlook;
    p->UseErrorMail = FProject->UseErrorMail;
    p->SetMailServerConfig(*FProject->MailServerConfig);
    p->ErrorMail = FProject->ErrorMail;
    p->ReceiveConfig->Assign(*FProject->ReceiveConfig);
    p->AttachedFileSaveDir = GetAttachedFileDir();
    p->WithInlineText = FProject->WithInlineText;
    p->ParseBodyHtml = FProject->ParseBodyHtml;
    return p;
}

// There is no changed flag: each call builds a complete project from the controls and compares it
// with the one in memory. SaveProject therefore has to make the saved object the new FProject, or
// the project would go on counting as changed.
bool TFormMainLogic::IsModified() const {
    return !MakeSettingFile()->Equals(*FProject);
}

bool TFormMainLogic::SaveProject(const QString& path, bool paramsOnly) {
    const auto wait = Utility::VclUtils::CreateCursorHourGlass();
    Status(QStringLiteral("ファイルに保存中…"));
    try {
        std::unique_ptr<TSettingFile> project = MakeSettingFile();
        // Save returns the name it really wrote, which can differ from path in its extension. The
        // steps below use that name, so the recent list, the conversion settings and the caption
        // all refer to the same file.
        const QString written = project->Save(path, paramsOnly);
        TAppIni::GetInstance().AddRecentFile(written);
        TParamFormConvert::GetInstance().Save(written);
        // The name and the project are replaced only after the writing steps have succeeded. An
        // Exception from one of those steps skips both lines, so the earlier file name and the
        // earlier basis for IsModified remain.
        SetProjectFile(written);
        SetProject(std::move(project));
    } catch (const Exception& e) {
        UserInteraction().ShowWarning(QStringLiteral("ファイルの保存に失敗しました。\r\n") + e.Message());
        Status(QStringLiteral("ファイルの保存に失敗しました。"));
        return false;
    }
    Status(QStringLiteral("ファイルに保存しました。"));
    return true;
}

int TFormMainLogic::SaveProjectAs(bool paramsOnly) {
    QString path = FProjectFile.isEmpty() ? StartFolder(QStandardPaths::DocumentsLocation) : FProjectFile;
    if (!UserInteraction().GetSaveFileName(QString(), kProjectFilter, path))
        return 0;
    // The writer forces the extension, so the name to compare is the one it writes.
    const QString target = TSettingFile::ProjectFileName(path);
    // Keeps a project from being written over the application's own settings file. Both names are
    // made absolute and upper case, so a relative path or different letter case still matches. The
    // refusal returns 0 and not -1, so SaveOverwriteCommand does not open the dialog again.
    if (QFileInfo(target).absoluteFilePath().toUpper() ==
        QFileInfo(TAppIni::GetInstance().GetFileName()).absoluteFilePath().toUpper()) {
        UserInteraction().ShowError(QFileInfo(target).fileName() +
                                    QStringLiteral("は、システムで使用しています。\n別名で保存してください"));
        return 0;
    }
    return SaveProject(path, paramsOnly) ? 1 : -1;
}

// An untitled project goes to the save dialog, and a KLX file is rewritten in place. Any other
// extension, such as "old.ini", needs the user's consent first and then goes to the save dialog,
// since the new format is stored under another name.
int TFormMainLogic::SaveProjectOverwrite() {
    if (FProjectFile.isEmpty())
        return SaveProjectAs(false);
    if (HasProjectExtension(FProjectFile))
        return SaveProject(FProjectFile, false) ? 1 : -1;
    if (UserInteraction().Ask(QStringLiteral("ファイルが、ファイルサイズに制限のある古い形式です。\n問題が修"
                                             "正された新しい形式で保存します。"),
                              IUserInteraction::Buttons::OkCancel,
                              IUserInteraction::Answer::Ok) != IUserInteraction::Answer::Ok)
        return 0;
    return SaveProjectAs(false);
}

void TFormMainLogic::SaveOverwriteCommand() {
    // Only a failed save (-1) leads to the dialog; 0 means the user cancelled or the name was
    // refused. The second result is dropped, so another failure ends with its warning.
    if (SaveProjectOverwrite() == -1)
        SaveProjectAs(false);
}

bool TFormMainLogic::CloseQuery() {
    if (!IsModified())
        return true;
    switch (UserInteraction().Ask(QStringLiteral("プロジェクトファイル") + FProjectFile +
                                      QStringLiteral("の内容は変更されています。\n変更を保存しますか？"),
                                  IUserInteraction::Buttons::YesNoCancel, IUserInteraction::Answer::Yes)) {
    case IUserInteraction::Answer::Yes:
        // Only a completed save lets the caller go on. After Yes, a cancelled save dialog (0) or a
        // failed save (-1) counts as "do not close", so the changes are not lost.
        return SaveProjectOverwrite() == 1;
    case IUserInteraction::Answer::No:
        return true;
    default:
        return false;
    }
}

void TFormMainLogic::OpenRecent(int index) {
    const QStringList recent = TAppIni::GetInstance().GetRecentFiles();
    if (index < 0 || index >= recent.size())
        return;
    // The path is taken before CloseQuery, because saving there calls AddRecentFile, which can
    // change the list and with it the meaning of index.
    const QString path = recent[index];
    if (QFileInfo(path).isFile()) {
        if (CloseQuery())
            OpenProject(path);
        return;
    }
    UserInteraction().ShowError(path + QStringLiteral("\nファイルが見つかりませんでした。"));
    TAppIni::GetInstance().RemoveRecentFile(path);
}

// Names are handled in the order given and later ones win. If the project is opened, a folder
// followed by a.klx ends with the mail location stored in a.klx, while a.klx followed by the
// folder ends with the folder. Declining the question skips the dropped projects, but folders and
// DBX files still take effect.
void TFormMainLogic::DropFiles(const QStringList& names) {
    bool locationChanged = false;
    bool asked = false;
    bool mayOpen = false;
    for (const QString& name : names) {
        const QFileInfo info(name);
        const QString suffix = info.suffix().toUpper();
        if (info.isFile() && (suffix == QLatin1String("INI") || suffix == QLatin1String("KLX"))) {
            // Unsaved changes are offered for saving once, before the first dropped project replaces them.
            if (!asked) {
                asked = true;
                mayOpen = CloseQuery();
            }
            if (mayOpen)
                OpenProject(name);
        } else if (info.isFile() && suffix == QLatin1String("DBX")) {
            Controls.MailTypeIndex = MailTypeToComboIndex(MailType::OutlookExpress);
            Controls.MailDirectory = name;
            locationChanged = true;
        } else if (info.isDir()) {
            Controls.MailTypeIndex = 0;
            Controls.MailDirectory = name;
            locationChanged = true;
        }
    }
    // OpenProject raises the callback itself; this call covers the mail location and runs once
    // however many names were dropped.
    if (locationChanged && OnControlsLoaded)
        OnControlsLoaded();
}

// ---- parameter commands

TFormMainLogic::TParamActions TFormMainLogic::GetParamActions() const {
    TParamActions a;
    const bool current = FGrid.HasCurrent();
    a.Edit = a.Remove = a.Copy = current;
    a.Up = current && FGrid.GetRow() > 1;
    // The last parameter row is GetRowCount() - 1. With a row count of 4, rows 1 and 2 can move
    // down and row 3 cannot. UpParam and DownParam repeat these limits, so a call that comes while
    // the command is disabled changes nothing.
    a.Down = current && FGrid.GetRow() < FGrid.GetRowCount() - 1;
    a.Undo = FUndoList.CanUndo();
    a.Redo = FUndoList.CanRedo();
    a.Sort = a.Order = FGrid.GetCount() > 1;
    return a;
}

// A count of 16383 still allows one more parameter; at 16384 the message appears. InsertParam asks
// this before it opens the editor, so nobody fills in a parameter that would then be refused.
bool TFormMainLogic::CanAddParam() const {
    if (FGrid.GetCount() < kMaxParams)
        return true;
    UserInteraction().ShowInformation(QStringLiteral("これ以上パラメータは登録できません。"));
    return false;
}

void TFormMainLogic::AddParam(const TOrderedParamString& added) {
    // The column is assigned once, and the same value goes to the undo action and to the grid, so
    // both hold the identical parameter.
    const TOrderedParamString param = FGrid.AsNewLastColumn(added);
    FUndoList.AddAction(std::make_shared<TOrderedParamStringUndoActionInsert>(param, FGrid));
    FGrid.Add(param);
}

void TFormMainLogic::InsertParam(int rowType) {
    if (!CanAddParam())
        return;
    TOrderedParamString param;
    if (FDialogs.EditParam(rowType, nullptr, FGrid.GetCount(), param))
        AddParam(param);
}

void TFormMainLogic::EditParam() {
    if (!FGrid.HasCurrent())
        return;
    const int row = FGrid.GetRow();
    // A copy, since it serves both as the editor's input and as the value that undo restores after
    // the grid row has been overwritten.
    const TOrderedParamString before = FGrid.GetCurrent();
    TOrderedParamString after;
    if (!FDialogs.EditParam(before.GetRowType(), &before, FGrid.GetCount(), after))
        return;
    // An edit never moves the column.
    after.SetFieldOrder(before.GetFieldOrder());
    FUndoList.AddAction(std::make_shared<TOrderedParamStringUndoActionUpdate>(before, after, FGrid, row));
    FGrid.Update(row, after);
}

void TFormMainLogic::RemoveParam() {
    if (!FGrid.HasCurrent())
        return;
    const int row = FGrid.GetRow();
    // The action must be built before the deletion: it takes the current parameter and its row,
    // and afterwards the grid no longer holds them.
    FUndoList.AddAction(
        std::make_shared<TOrderedParamStringUndoActionDelete>(FGrid.GetCurrent(), FGrid, row));
    FGrid.Delete(row);
}

void TFormMainLogic::CopyParam() {
    // The copy counts against the column limit like any other new parameter.
    if (!FGrid.HasCurrent() || !CanAddParam())
        return;
    // AddParam gives the copy a new last column, so it is appended at the end and does not share
    // the original's output position.
    AddParam(FGrid.GetCurrent());
    Status(QStringLiteral("パラメータの複製を登録しました。"));
}

void TFormMainLogic::UpParam() {
    const int row = FGrid.GetRow();
    if (row < 2 || !FGrid.HasCurrent())
        return;
    FUndoList.AddAction(std::make_shared<TOrderedParamStringUndoActionMoveTop>(FGrid, row));
    FGrid.MoveUp(row);
}

void TFormMainLogic::DownParam() {
    const int row = FGrid.GetRow();
    if (row >= FGrid.GetRowCount() - 1 || !FGrid.HasCurrent())
        return;
    FUndoList.AddAction(std::make_shared<TOrderedParamStringUndoActionMoveDown>(FGrid, row));
    FGrid.MoveDown(row);
}

void TFormMainLogic::ReplaceParams(const std::vector<TOrderedParamString>& after) {
    // The test is on the size of the complete new list, so exactly kMaxParams entries are still
    // accepted, unlike CanAddParam, which asks about one more.
    if (after.size() > size_t(kMaxParams)) {
        UserInteraction().ShowInformation(QStringLiteral("これ以上パラメータは登録できません。"));
        return;
    }
    // The old list has to be read before SetList replaces it. Holding both lists lets one undo
    // step bring back the whole previous state.
    FUndoList.AddAction(std::make_shared<TOrderedParamStringUndoActionSwap>(FGrid, FGrid.GetList(), after));
    FGrid.SetList(after);
}

void TFormMainLogic::ParamSort() {
    ReplaceParams(FGrid.GetListRenumbered());
}

void TFormMainLogic::ParamSortEdit() {
    if (FGrid.GetCount() == 0) {
        UserInteraction().ShowInformation(QStringLiteral("パラメータが登録されていません。"));
        return;
    }
    std::vector<TOrderedParamString> after;
    if (FDialogs.EditParamOrder(FGrid.GetList(), after))
        ReplaceParams(after);
}

// Only the first mail's body serves as the sample. An Exception raised on the way, including the
// one for an empty source, ends in the same message box and leaves the parameter list as it was.
void TFormMainLogic::ParamsFromMail() {
    try {
        TCSVConverterMaker maker;
        maker.SetParams(FGrid.GetList());
        maker.SetSource(CheckMailType(GetMailType()), Controls.MailDirectory);
        maker.Validate(false);
        QStringList lines;
        {
            // The inner block destroys the parser before the dialog opens, so it is not kept while
            // the user works; the dialog needs only the copied lines.
            std::unique_ptr<TBasicMailParser> source = maker.CreateParser();
            if (!source || source->GetCount() <= 0)
                throw Exception(QStringLiteral("メールがありません。"));
            lines = source->CreateMail(0, QString())->GetBody();
        }
        std::vector<TOrderedParamString> after;
        if (FDialogs.EditParamsFromMail(FGrid.GetList(), lines, after))
            ReplaceParams(after);
    } catch (const Exception& e) {
        UserInteraction().ShowInformation(e.Message());
    }
}

void TFormMainLogic::Undo() {
    FUndoList.Undo();
}

void TFormMainLogic::Redo() {
    FUndoList.Redo();
}

// ---- after-tasks, sort keys, attachments

void TFormMainLogic::ClearAfterMove() {
    Controls.AfterMoveMail = false;
    Controls.AfterMoveType = 0;
    Controls.AfterMoveDir.clear();
}

void TFormMainLogic::ClearSort() {
    Controls.Sort = false;
    ClearSortKeys();
}

void TFormMainLogic::ClearAttachedFile() {
    Controls.AttachedFile = false;
    Controls.AttachedFileDir.clear();
}

void TFormMainLogic::ApplyAfterTask(TSettingFile& project) const {
    // The type and folder are passed on even when the move box is off, so these choices come back
    // when the project is opened again.
    project.AfterTaskMoveMail = Controls.AfterMoveMail;
    project.SetAfterTaskMoveType(Controls.AfterMoveType);
    project.AfterTaskMoveDir = Controls.AfterMoveDir;
}

// Unset keys are left out and the rest close up. Columns {2, -1, 0} with orders {1, 0, 0} give (2,
// 1) and (0, 0), which SetSortKeys later puts into the first two places. With the sort box off the
// result is empty, so the chosen columns do not reach the project.
std::vector<TCsvSorter::TSortInfo> TFormMainLogic::GetSortKeys() const {
    std::vector<TCsvSorter::TSortInfo> keys;
    if (!Controls.Sort)
        return keys;
    for (size_t i = 0; i < Controls.SortColumns.size(); ++i)
        if (Controls.SortColumns[i] != -1)
            keys.push_back({Controls.SortColumns[i], Controls.SortOrders[i]});
    return keys;
}

void TFormMainLogic::ClearSortKeys() {
    Controls.SortColumns = {-1, -1, -1};
    Controls.SortOrders = {0, 0, 0};
}

// The project has no separate sort switch here: the box is on exactly when there are keys. Keys
// beyond the third are ignored, unused places stay at -1, and an order other than 1 becomes
// ascending.
void TFormMainLogic::SetSortKeys(const std::vector<TCsvSorter::TSortInfo>& keys) {
    Controls.Sort = !keys.empty();
    ClearSortKeys();
    for (size_t i = 0; i < keys.size() && i < Controls.SortColumns.size(); ++i) {
        Controls.SortColumns[i] = keys[i].Column;
        Controls.SortOrders[i] = keys[i].Order == 1 ? 1 : 0;
    }
}

QString TFormMainLogic::SortKeyText(int key) const {
    // The key must be 0 to 2: the array access does not check it, and a negative number would
    // become a huge index.
    const int column = Controls.SortColumns[size_t(key)];
    return column == -1 ? QStringLiteral("(なし)")
                        : Csv::TCsvUtility::GetColName(column) + QStringLiteral("列");
}

bool TFormMainLogic::SelectSortKey(int key) {
    // The chooser lists the fields in the order of the CSV columns, so the row picked is the column
    // the run sorts on, also when the output order differs from the parameter order.
    int column = -1;
    // The answer goes into a local first, so a cancelled chooser leaves the key unchanged. An
    // accepted -1 clears the key and also returns true.
    if (!FDialogs.SelectSortColumn(FGrid.GetColumnFieldNames(), Controls.SortColumns[size_t(key)], column))
        return false;
    Controls.SortColumns[size_t(key)] = column;
    return true;
}

QString TFormMainLogic::GetAttachedFileDir() const {
    // An empty folder stands for "do not save attachments" in the project; SetAttachedFileDir
    // reads it back the same way.
    return Controls.AttachedFile ? Controls.AttachedFileDir : QString();
}

void TFormMainLogic::SetAttachedFileDir(const QString& folder) {
    // An empty folder switches the box off but leaves the folder text in Controls as it was;
    // GetAttachedFileDir does not report that text while the box is off.
    Controls.AttachedFile = !folder.isEmpty();
    if (!folder.isEmpty())
        Controls.AttachedFileDir = folder;
}

bool TFormMainLogic::SelectAfterMoveDir() {
    return Utility::VclUtils::SelectDirectory(
        nullptr, QStringLiteral("変換処理を行ったメールを移動するフォルダー"),
        QStringLiteral("変換処理を行ったメールを移動するフォルダーを指定してください。"),
        Controls.AfterMoveDir, Controls.AfterMoveDir);
}

bool TFormMainLogic::SelectAttachedFileDir() {
    // Choosing a folder does not switch the attachment box on; until Controls.AttachedFile is set,
    // GetAttachedFileDir still answers with an empty folder.
    return Utility::VclUtils::SelectDirectory(
        nullptr, QStringLiteral("添付ファイルの保存先フォルダー"),
        QStringLiteral("添付ファイルの保存先フォルダーを指定してください。"), Controls.AttachedFileDir,
        Controls.AttachedFileDir);
}
