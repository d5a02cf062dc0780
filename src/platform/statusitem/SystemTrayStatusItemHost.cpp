/*
 * Puts the status item in the system tray through QSystemTrayIcon and turns its activations into
 * clicked() signals. The host owns the latest menu until another replaces it or the host is
 * destroyed.
 */
#include "platform/statusitem/SystemTrayStatusItemHost.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>

namespace quorvane {

SystemTrayStatusItemHost::SystemTrayStatusItemHost(QObject* parent)
    : StatusItemHost(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The activation signal carries no modifiers, so they are queried as it arrives.
        Q_EMIT clicked(eventFor(reason, QGuiApplication::queryKeyboardModifiers()));
    });
}

SystemTrayStatusItemHost::~SystemTrayStatusItemHost()
{
    delete m_menu;
}

bool SystemTrayStatusItemHost::hasButton() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayStatusItemHost::show(const QIcon& icon, const QString& accessibleName)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(accessibleName);
    m_icon.show();
}

bool SystemTrayStatusItemHost::isShown() const
{
    return m_icon.isVisible() && hasButton();
}

void SystemTrayStatusItemHost::popUpMenu(std::unique_ptr<QMenu> menu)
{
    // Deletion waits for the event loop, as the old menu may still be in use further up the call
    // stack.
    if (m_menu)
        m_menu->deleteLater();
    m_menu = menu.release();
    const QRect place = geometry();
    // popup() returns at once, so the menu has to outlive this call. An empty geometry is not
    // valid and falls back to the pointer.
    m_menu->popup(place.isValid() ? place.topLeft() : QCursor::pos());
}

QRect SystemTrayStatusItemHost::geometry() const
{
    return m_icon.geometry();
}

std::optional<StatusItemEvent> SystemTrayStatusItemHost::eventFor(QSystemTrayIcon::ActivationReason reason,
                                                                  Qt::KeyboardModifiers modifiers)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        return StatusItemEvent{StatusItemEvent::Button::left, modifiers};
    case QSystemTrayIcon::Context:
        return StatusItemEvent{StatusItemEvent::Button::right, modifiers};
    case QSystemTrayIcon::MiddleClick:
        return StatusItemEvent{StatusItemEvent::Button::other, modifiers};
    case QSystemTrayIcon::Unknown:
        break;
    }
    // An unknown reason still counts as a click, only without an event.
    return std::nullopt;
}

} // namespace quorvane
