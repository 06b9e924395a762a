#include "TFormMainDialogs.h"

#include "Exceptions.h"
#include "TFormConvertDialogs.h"
#include "TFormCsvSortFieldSelect.h"
#include "UserInteraction.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
// Reaching one of these means a command was enabled before its window was built.
[[noreturn]] void NotBuilt() {
    throw Exception(QStringLiteral("この機能はまだ使用できません。"));
}
} // namespace

void OpenHelpFile() {
    // The help pages stand beside the program; without them there is nothing to show.
    const QString help = QCoreApplication::applicationFilePath() + QStringLiteral(".html");
    if (QFileInfo(help).isFile())
        UserInteraction().OpenUrl(help);
}

bool TFormMainDialogs::IsBuilt(TCommand command) const {
    return command == SortColumn || command == Convert;
}

std::unique_ptr<TFormConvertDialogs> TFormMainDialogs::CreateConvertDialogs(QWidget* owner) {
    return std::make_unique<TFormConvertDialogs>(owner);
}

bool TFormMainDialogs::EditParam(int, const TOrderedParamString*, int, TOrderedParamString&) {
    NotBuilt();
}

bool TFormMainDialogs::EditParamOrder(const std::vector<TOrderedParamString>&,
                                      std::vector<TOrderedParamString>&) {
    NotBuilt();
}

bool TFormMainDialogs::EditParamsFromMail(const std::vector<TOrderedParamString>&, const QStringList&,
                                          std::vector<TOrderedParamString>&) {
    NotBuilt();
}

bool TFormMainDialogs::SelectMailSource(TMailType, const QString&, QString&) {
    NotBuilt();
}

bool TFormMainDialogs::SelectSortColumn(const QStringList& names, int current, int& column) {
    TFormCsvSortFieldSelect dialog(FOwner, names);
    dialog.setWindowTitle(QStringLiteral("終了処理ソート列の選択"));
    dialog.SetSelectedColumn(current);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const int chosen = dialog.GetSelectedColumn();
    if (chosen < -1)
        return false;
    column = chosen;
    return true;
}

void TFormMainDialogs::EditProjectSettings(TSettingFile&) {
    NotBuilt();
}

void TFormMainDialogs::Open(TCommand, const QString&) {
    NotBuilt();
}
