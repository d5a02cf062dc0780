#pragma once

// A desktop notification service of the test's own, registered on a (private) bus: it
// records what a notification daemon receives, so tests check the real calls.

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace quorvane::test {

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Received {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout = 0;
        uint id = 0;
    };

    explicit NotificationServer(QStringList capabilities = {QStringLiteral("body")})
        : m_capabilities(std::move(capabilities))
    {
    }

    // Exports the service on `connection` and takes its well-known name.
    bool registerOn(QDBusConnection connection)
    {
        return connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                         QDBusConnection::ExportAllSlots)
            && connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    QList<Received> received;
    QList<uint> closed;

public Q_SLOTS:
    QStringList GetCapabilities() { return m_capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int timeout)
    {
        // Ids start at 100, so that a test never mistakes a count for an id.
        const uint id = uint(received.size() + 100);
        received.append({appName, replacesId, summary, body, hints, timeout, id});
        return id;
    }
    void CloseNotification(uint id) { closed.append(id); }

private:
    QStringList m_capabilities;
};

} // namespace quorvane::test
