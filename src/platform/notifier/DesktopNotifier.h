#pragma once

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus).

#include "platform/notifier/Notifier.h"

#include <QDBusConnection>
#include <QDBusPendingCall>

#include <mutex>
#include <optional>

namespace quorvane {

class DesktopNotifier final : public Notifier {
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QString appName = QStringLiteral("Quorvane"),
                             QString desktopEntry = QStringLiteral("ai.quorvane.app"));

    // Sends the notification without waiting for the service; a missing or failing service
    // drops it. Any thread.
    void notify(const QString& title, const QString& body) override;

    // Whether the service has said which features it has (until then bodies are escaped as
    // if it read markup).
    bool capabilitiesKnown() const;

    // The body as sent: a service that reads markup in bodies gets the text escaped, so a
    // message's own "<" or "&" shows as typed and never becomes a link or an image.
    static QString bodyFor(const QString& body, bool serviceReadsMarkup);

private:
    // Whether the service reads markup in bodies; nothing while unknown.
    std::optional<bool> readsMarkup() const;

    QDBusConnection m_bus;
    QString m_appName;
    QString m_desktopEntry;
    mutable std::mutex m_mutex;
    mutable QDBusPendingCall m_capabilities;
};

} // namespace quorvane
