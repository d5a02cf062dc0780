#pragma once

#include "platform/statusitem/StatusItemHost.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace quorvane {

// The status item as a system tray icon (the XEmbed tray, or a StatusNotifierItem where the
// desktop has a watcher). A left click is reported with the keyboard modifiers held at that
// moment, a right click as a right click; a tray that appears after start-up still gets the
// icon.
class SystemTrayStatusItemHost final : public StatusItemHost {
    Q_OBJECT

public:
    explicit SystemTrayStatusItemHost(QObject* parent = nullptr);
    ~SystemTrayStatusItemHost() override;

    bool hasButton() const override;
    void show(const QIcon& icon, const QString& accessibleName) override;
    bool isShown() const override;
    void popUpMenu(std::unique_ptr<QMenu> menu) override;
    QRect geometry() const override;

    // How a tray activation reads as a click (none when it names no mouse button).
    static std::optional<StatusItemEvent> eventFor(QSystemTrayIcon::ActivationReason reason,
                                                   Qt::KeyboardModifiers modifiers);

private:
    QSystemTrayIcon m_icon;
    QPointer<QMenu> m_menu;
};

} // namespace quorvane
