#pragma once
// Screen helpers of engine code: the wait cursor and the folder chooser, shown through the
// user-interaction interface the program installed.
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace Utility::VclUtils {

// Shows the wait cursor until the last reference is released.
class ICursorHourGlass {
public:
    virtual ~ICursorHourGlass() = default;
};
using ICursorHourGlassPtr = std::shared_ptr<ICursorHourGlass>;

enum class TCursor { crHourGlass };

// Shows the wait cursor and lets pending events run once, so that it shows before the long operation
// starts. Guards nest: the normal cursor returns when the last of them is gone, in whatever order they
// are released.
ICursorHourGlassPtr CreateCursorHourGlass(TCursor Cursor = TCursor::crHourGlass);

struct TFileDialogFileType {
    QString DisplayName;
    QString FileMask;
    static TFileDialogFileType Create(const QString& ADisplayName, const QString& AFileMask) {
        return {ADisplayName, AFileMask};
    }
};
using TFileDialogFileTypeDynArray = QList<TFileDialogFileType>;

// The folder chooser with the one file type "すべてのファイル" (*.*). True with the chosen folder in
// Folder; false, Folder unchanged, when the user cancels.
bool SelectDirectory(QObject* Owner, const QString& Caption, const QString& Label, const QString& InitialDir,
                     QString& Folder);
bool SelectDirectory(QObject* Owner, const QString& Caption, const QString& Label, const QString& InitialDir,
                     const TFileDialogFileTypeDynArray& FileTypes, QString& Folder);

} // namespace Utility::VclUtils
