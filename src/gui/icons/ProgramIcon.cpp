#include "ProgramIcon.h"

// The images live in a static library; the linker keeps them only when asked. Outside any namespace,
// as the resource's registration function is global.
static bool RegisterIcons() {
    Q_INIT_RESOURCE(icons);
    return true;
}

namespace Gui {

void InitIconResources() {
    [[maybe_unused]] static const bool registered = RegisterIcons();
}

QIcon ProgramIcon(const QString& name) {
    InitIconResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(name));
    icon.addFile(QStringLiteral(":/icons/256/%1.png").arg(name));
    return icon;
}

} // namespace Gui
