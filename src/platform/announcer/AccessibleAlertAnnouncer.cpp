/*
 * Shows one off-screen label for its whole life and reuses it for each announcement, replacing the
 * previous text before raising an alert on it.
 */
#include "platform/announcer/AccessibleAlertAnnouncer.h"

#include <QAccessible>
#include <QLabel>

namespace quorvane {

AccessibleAlertAnnouncer::AccessibleAlertAnnouncer(QWidget* within) : m_label(new QLabel(within))
{
    m_label->setObjectName(QStringLiteral("announcement"));
    // Out of sight, yet shown: a hidden widget is invisible to the screen reader too.
    m_label->setGeometry(-10000, -10000, 1, 1);
    m_label->setTextFormat(Qt::PlainText);
    m_label->show();
}

QLabel* AccessibleAlertAnnouncer::label() const { return m_label; }

void AccessibleAlertAnnouncer::announce(const QString& text, Priority priority)
{
    if (!m_label || text.isEmpty())
        return;
    // The texts go in before the event, so a screen reader that queries the label on the alert
    // finds the new ones.
    m_label->setText(text);
    m_label->setAccessibleName(text);
    // Medium counts as polite, just like low.
    m_label->setAccessibleDescription(priority == Priority::high ? QStringLiteral("assertive")
                                                                 : QStringLiteral("polite"));
    QAccessibleEvent event(m_label.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace quorvane
