#pragma once
// The task-tray icon of a window program. Many desktops (and offscreen or Xvfb sessions) have no
// tray; IsAvailable tells the window so that minimising stays an ordinary minimise there.
#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;

class ITaskTrayIcon {
public:
    virtual ~ITaskTrayIcon() = default;
    virtual bool IsAvailable() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetIcon(const QIcon& icon, const QString& toolTip) = 0;
    // Not owned.
    virtual void SetContextMenu(QMenu* menu) = 0;
    // Called when the user double-clicks the icon.
    virtual void SetOnDoubleClick(std::function<void()> handler) = 0;
};

class TTaskTrayIcon : public QObject, public ITaskTrayIcon {
    Q_OBJECT
public:
    explicit TTaskTrayIcon(QObject* parent = nullptr);
    ~TTaskTrayIcon() override;

    bool IsAvailable() const override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    void SetIcon(const QIcon& icon, const QString& toolTip) override;
    void SetContextMenu(QMenu* menu) override;
    void SetOnDoubleClick(std::function<void()> handler) override;

private:
    QSystemTrayIcon* FIcon;
    std::function<void()> FOnDoubleClick;
};
