/*
 * Runs the dialogs behind the main window's commands, with FOwner as their parent, and hands back
 * what the user decided. The edit methods share one pattern: load the caller's values into the
 * dialog, run it modally, and copy the outcome out only after Accepted, so a cancel leaves the
 * caller's object as it was. Open serves the few commands that need nothing back and at most a
 * project path. IsBuilt answers separately whether a command has a window at all, so its list has
 * to be kept in step with the methods here.
 */
#include "TFormMainDialogs.h"

#include "Exceptions.h"
#include "SelectMailSource.h"
#include "TFormAbout.h"
#include "TFormAutoExec.h"
#include "TFormConfigPop3.h"
#include "TFormConvertDialogs.h"
#include "TFormCsvSortFieldSelect.h"
#include "TFormEditParamOrder.h"
#include "TFormEmlReceive.h"
#include "TFormParamEdit.h"
#include "TFormParamMailEdit.h"
#include "TFormSetting.h"
#include "TFormSettingClear.h"
#include "TFormSettingProject.h"
#include "TFormSpaceParamEdit.h"
#include "TMailReveiveConfig.h"
#include "Tappini.h"
#include "TkVantorInfo.h"

#include <QFileInfo>

#include <memory>

namespace {
// Reaching one of these means a command was enabled before its window was built.
[[noreturn]] void NotBuilt() {
    throw Exception(QStringLiteral("この機能はまだ使用できません。"));
}
} // namespace

// True does not mean that Open takes the command: Convert and ParamEdit, for example, pass here
// but are reached through their own methods, and Open would throw for them. A command missing from
// the list counts as not built.
bool TFormMainDialogs::IsBuilt(TCommand command) const {
    switch (command) {
    case SortColumn:
    case Convert:
    case Pop3Setting:
    case Pop3Receive:
    case Pop3ClearLog:
    case Pop3LogSave:
    case Pop3LogShow:
    case ParamEdit:
    case MailSource:
    case SettingProject:
    case ParamOrderEdit:
    case ParamsFromMail:
    case SettingAutoExec:
    case SettingCommon:
    case SettingClear:
    case About:
        return true;
    default:
        return false;
    }
}

// The caller owns the returned object, and its windows belong to the given owner rather than to
// FOwner.
std::unique_ptr<TFormConvertDialogs> TFormMainDialogs::CreateConvertDialogs(QWidget* owner) {
    return std::make_unique<TFormConvertDialogs>(owner);
}

bool TFormMainDialogs::EditReceiveSettings(TMailReveiveConfig& settings) {
    TFormConfigPop3 dialog(FOwner);
    dialog.LoadConfig(settings);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    settings = dialog.SaveConfig();
    return true;
}

int TFormMainDialogs::ReceiveMail(TMailReveiveConfig& settings,
                                  const std::function<void(const QString&, bool)>& onLog,
                                  const std::function<void()>& onUidlRecorded, bool* uidlRecordFailed) {
    TFormEmlReceive window(FOwner, settings);
    window.OnLog = onLog;
    // An empty callback is not handed on, so the window keeps its own default. Both callbacks have
    // to be in place before Receive starts.
    if (onUidlRecorded)
        window.SetOnUidlRecorded(onUidlRecorded);
    const int result = window.Receive();
    // Read after Receive has ended and while the window still exists; a caller that does not need
    // the answer passes null.
    if (uidlRecordFailed)
        *uidlRecordFailed = window.UidlRecordFailed();
    return result;
}

bool TFormMainDialogs::EditParam(int rowType, const TOrderedParamString* current, int,
                                 TOrderedParamString& result) {
    std::unique_ptr<TFormAbstructParamEdit> editor;
    // Blank and line-number rows share one editor, which is told the row type; any other type gets
    // the general editor. The base class pointer lets the steps below serve both.
    if (rowType == TOrderedParamString::rtBlank || rowType == TOrderedParamString::rtLineNumber)
        editor = std::make_unique<TFormSpaceParamEdit>(FOwner, rowType);
    else
        editor = std::make_unique<TFormParamEdit>(FOwner);
    // With null the editor opens without a parameter loaded, as for a new row.
    if (current)
        editor->SetParam(*current);
    if (editor->exec() != QDialog::Accepted)
        return false;
    result = editor->GetParam();
    return true;
}

bool TFormMainDialogs::EditParamOrder(const std::vector<TOrderedParamString>& params,
                                      std::vector<TOrderedParamString>& result) {
    TFormEditParamOrder dialog(FOwner);
    dialog.SetList(params);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    result = dialog.GetResult();
    return true;
}

bool TFormMainDialogs::EditParamsFromMail(const std::vector<TOrderedParamString>& params,
                                          const QStringList& mailLines,
                                          std::vector<TOrderedParamString>& result) {
    TFormParamMailEdit dialog(FOwner);
    dialog.AppendParams(params);
    dialog.SetMailLines(mailLines);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    result = dialog.GetParams();
    return true;
}

bool TFormMainDialogs::SelectMailSource(TMailType mailType, const QString& location, QString& path) {
    // The leading :: picks the free function; without it the name would find this method, whose
    // parameters do not match.
    return ::SelectMailSource(mailType, location, FOwner, path);
}

bool TFormMainDialogs::SelectSortColumn(const QStringList& names, int current, int& column) {
    TFormCsvSortFieldSelect dialog(FOwner, names);
    dialog.setWindowTitle(QStringLiteral("終了処理ソート列の選択"));
    dialog.SetSelectedColumn(current);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const int chosen = dialog.GetSelectedColumn();
    // -1 passes as a valid choice and reaches the caller, while -2 or lower counts as a cancel and
    // leaves column unchanged.
    if (chosen < -1)
        return false;
    column = chosen;
    return true;
}

void TFormMainDialogs::EditProjectSettings(TSettingFile& project) {
    TFormSettingProject dialog(FOwner);
    dialog.LoadFromProject(project);
    if (dialog.exec() == QDialog::Accepted)
        dialog.SaveToProject(project);
}

void TFormMainDialogs::Open(TCommand command, const QString& projectFile) {
    switch (command) {
    // Each case has its own block because a later label may not jump past the dialog's
    // initialisation.
    case SettingAutoExec: {
        TFormAutoExec dialog(FOwner);
        // An empty path, a missing file or a directory fails this test, and the dialog then opens
        // with no project set.
        if (QFileInfo(projectFile).isFile())
            dialog.SetProjectFile(projectFile);
        dialog.exec();
        return;
    }
    case SettingCommon: {
        TFormSetting dialog(FOwner, QStringLiteral("Keltraファイル"),
                            TkVantorInfo::GetInstance().GetProjectFileExt(), &TAppIni::GetInstance());
        dialog.exec();
        return;
    }
    case SettingClear: {
        TFormSettingClear dialog(FOwner, TkVantorInfo::GetInstance().GetProjectFileExt(),
                                 TAppIni::GetInstance().GetFileName());
        dialog.exec();
        return;
    }
    case About: {
        TFormAbout dialog(FOwner);
        dialog.exec();
        return;
    }
    default:
        NotBuilt();
    }
}
