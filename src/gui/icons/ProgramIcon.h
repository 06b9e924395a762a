#pragma once
// The programs' own icons, built in: the images the desktop shows from share/icons, so that a window
// and its version dialog carry the icon also before the programs are installed.
#include <QIcon>
#include <QString>

namespace Gui {

// Makes the images reachable as ":/icons/<name>.png" (48 pixels) and ":/icons/256/<name>.png".
void InitIconResources();

// "keltramain" or "keltratimer", in every size built in.
QIcon ProgramIcon(const QString& name);

} // namespace Gui
