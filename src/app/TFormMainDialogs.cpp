#include "TFormMainDialogs.h"

#include "Exceptions.h"
#include "TFormCsvSortFieldSelect.h"

namespace {
// Reaching one of these means a command was enabled before its window was built.
[[noreturn]] void NotBuilt() {
    throw Exception(QStringLiteral("この機能はまだ使用できません。"));
}
} // namespace

bool TFormMainDialogs::IsBuilt(TCommand command) const {
    return command == SortColumn;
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
