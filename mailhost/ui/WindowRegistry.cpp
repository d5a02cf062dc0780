/*
 * Keeps the host's windows in one list whose first entry was activated last. Registered windows
 * are watched through an event filter: activation moves a window to the front, while show, hide
 * and destruction announce a change. Queries filter the list when asked, so a hidden window keeps
 * its place for when it returns.
 */
#include "mailhost/ui/WindowRegistry.h"

#include <QApplication>
#include <QEvent>

namespace quorvane::mailhost {

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

void WindowRegistry::add(QWidget* window)
{
    m_order.prepend(window);
    watch(window);
}

void WindowRegistry::addBehind(QWidget* window)
{
    m_order.append(window);
    watch(window);
}

void WindowRegistry::watch(QWidget* window)
{
    window->installEventFilter(this);
    // The QPointer entries already read null when destroyed is emitted, so sweeping out null
    // entries removes the dying window.
    connect(window, &QObject::destroyed, this, [this] {
        m_order.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
        Q_EMIT windowsChanged();
    });
    Q_EMIT windowsChanged();
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        toFront(qobject_cast<QWidget*>(watched));
    else if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        Q_EMIT windowsChanged();
    return QObject::eventFilter(watched, event);
}

void WindowRegistry::toFront(QWidget* window)
{
    if (!window)
        return;
    // Removing before prepending keeps one entry per window: with A, B, C in the list, activating
    // C gives C, A, B.
    m_order.removeIf([window](const QPointer<QWidget>& w) { return w.isNull() || w == window; });
    m_order.prepend(window);
}

QList<QWidget*> WindowRegistry::frontToBack() const
{
    QList<QWidget*> out;
    for (const auto& w : m_order)
        if (w && w->isVisible())
            out << w.data();
    return out;
}

QWidget* WindowRegistry::mainWindow() const
{
    const auto list = frontToBack();
    return list.isEmpty() ? nullptr : list.first();
}

bool WindowRegistry::isFrontmost() const
{
    QWidget* active = QApplication::activeWindow();
    if (!active)
        return false;
    for (const auto& w : m_order)
        if (w == active)
            return true;
    return false;
}

void WindowRegistry::activate(QWidget* window)
{
    if (!window)
        window = mainWindow();
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    // Activation is only a request to the window system, so the order is updated here without
    // waiting for WindowActivate.
    toFront(window);
}

} // namespace quorvane::mailhost
