/*
 * Hands each announcement to the scene item as properties, then raises an accessibility alert on
 * it; without an item or a text it does nothing.
 */
#include "platform/announcer/AccessibleItemAnnouncer.h"

#include <QAccessible>
#include <QObject>
#include <QVariant>

namespace quorvane {

AccessibleItemAnnouncer::AccessibleItemAnnouncer(QObject* item)
    : m_item(item)
{
}

void AccessibleItemAnnouncer::announce(const QString& text, Priority priority)
{
    if (!m_item || text.isEmpty())
        return;
    m_item->setProperty("text", text);
    // Low and medium both give false.
    m_item->setProperty("assertive", priority == Priority::high);
    QAccessibleEvent event(m_item.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace quorvane
