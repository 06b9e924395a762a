#pragma once
// The user's trash, as freedesktop.org desktops keep it: $XDG_DATA_HOME/Trash (~/.local/share/Trash),
// the entry under files/ and a .trashinfo under info/ naming where it came from and when.
#include <QString>

namespace Platform {

// The trash folder in use.
QString TrashDir();

// Moves a file or folder into the trash under a free name; nothing already in the trash is replaced.
// False (the entry left where it was) when it cannot be done.
bool MoveToTrash(const QString& path);

} // namespace Platform
