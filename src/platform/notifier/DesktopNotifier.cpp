/*
 * Sends notifications over D-Bus without blocking the caller. The constructor asks the service for
 * its capabilities once, and each notification looks at whatever answer has arrived by then to
 * choose between an escaped and a plain body.
 */
#include "platform/notifier/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace quorvane {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

// The capabilities call uses m_bus, so that member must stay declared before m_capabilities:
// members are initialised in declaration order.
DesktopNotifier::DesktopNotifier(QDBusConnection bus, QString appName, QString desktopEntry)
    : m_bus(std::move(bus))
    , m_appName(std::move(appName))
    , m_desktopEntry(std::move(desktopEntry))
    , m_capabilities(m_bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface,
                                                                     QStringLiteral("GetCapabilities"))))
{
}

bool DesktopNotifier::capabilitiesKnown() const
{
    std::lock_guard lock(m_mutex);
    return m_capabilities.isFinished();
}

std::optional<bool> DesktopNotifier::readsMarkup() const
{
    std::lock_guard lock(m_mutex);
    if (!m_capabilities.isFinished())
        return std::nullopt;
    // A failed call counts as unknown, not as "no markup", so notify() keeps escaping.
    const QDBusPendingReply<QStringList> reply(m_capabilities);
    if (reply.isError())
        return std::nullopt;
    return reply.value().contains(QStringLiteral("body-markup"));
}

QString DesktopNotifier::bodyFor(const QString& body, bool serviceReadsMarkup)
{
    // With markup, "a < b" is sent as "a &lt; b"; without it the same escaping would be visible to
    // the user.
    return serviceReadsMarkup ? body.toHtmlEscaped() : body;
}

void DesktopNotifier::notify(const QString& title, const QString& body)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    // The integer widths are part of the D-Bus signature. Id 0 replaces no earlier notification,
    // and -1 leaves the display time to the service.
    message << m_appName << quint32(0) << QString() << title << bodyFor(body, readsMarkup().value_or(true))
            << QStringList() << hints << qint32(-1);
    m_bus.asyncCall(message);
}

} // namespace quorvane
