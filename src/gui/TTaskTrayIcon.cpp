/*
 * Puts Qt's system tray icon behind the tray interface: the setters pass their values straight on,
 * and Qt's activation signal is narrowed to one stored handler.
 */
#include "TTaskTrayIcon.h"

#include <QSystemTrayIcon>

TTaskTrayIcon::TTaskTrayIcon(QObject* parent) : QObject(parent), FIcon(new QSystemTrayIcon(this)) {
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activations, such as a single or middle click, do nothing, and neither does a
        // double click while no handler is stored.
        if (reason == QSystemTrayIcon::DoubleClick && FOnDoubleClick)
            FOnDoubleClick();
    });
}

TTaskTrayIcon::~TTaskTrayIcon() = default;

bool TTaskTrayIcon::IsAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTaskTrayIcon::SetVisible(bool visible) {
    FIcon->setVisible(visible);
}

bool TTaskTrayIcon::IsVisible() const {
    return FIcon->isVisible();
}

void TTaskTrayIcon::SetIcon(const QIcon& icon, const QString& toolTip) {
    FIcon->setIcon(icon);
    FIcon->setToolTip(toolTip);
}

void TTaskTrayIcon::SetContextMenu(QMenu* menu) {
    FIcon->setContextMenu(menu);
}

void TTaskTrayIcon::SetOnDoubleClick(std::function<void()> handler) {
    FOnDoubleClick = std::move(handler);
}
