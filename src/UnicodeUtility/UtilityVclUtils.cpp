/*
 * Wait-cursor guards and folder selection, both carried out by the object that UserInteraction()
 * returns. The constructor and destructor of a guard make one begin and one end call, so the
 * cursor follows the guard's lifetime.
 */
#include "UtilityVclUtils.h"

#include "UserInteraction.h"

namespace Utility::VclUtils {

namespace {

class TCursorHourGlass : public ICursorHourGlass {
public:
    TCursorHourGlass() { UserInteraction().BeginWaitCursor(); }
    ~TCursorHourGlass() override { UserInteraction().EndWaitCursor(); }
};

} // namespace

ICursorHourGlassPtr CreateCursorHourGlass(TCursor) {
    auto guard = std::make_shared<TCursorHourGlass>();
    // The guard is built before events run, so the cursor request is already made when they are
    // handled; their handlers can re-enter the caller.
    UserInteraction().ProcessMessages();
    return guard;
}

bool SelectDirectory(QObject* Owner, const QString& Caption, const QString& Label, const QString& InitialDir,
                     QString& Folder) {
    return SelectDirectory(
        Owner, Caption, Label, InitialDir,
        {TFileDialogFileType::Create(QStringLiteral("すべてのファイル"), QStringLiteral("*.*"))}, Folder);
}

bool SelectDirectory(QObject*, const QString& Caption, const QString& Label, const QString& InitialDir,
                     const TFileDialogFileTypeDynArray& FileTypes, QString& Folder) {
    QList<std::pair<QString, QString>> types;
    for (const TFileDialogFileType& t : FileTypes)
        types.append({t.DisplayName, t.FileMask});
    // The chooser fills a local, so Folder changes only after success.
    QString chosen;
    if (!UserInteraction().SelectDirectory(Caption, Label, InitialDir, types, chosen))
        return false;
    Folder = chosen;
    return true;
}

} // namespace Utility::VclUtils
