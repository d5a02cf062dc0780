#pragma once

#include "mailhost/core/ConsentStore.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QVariant>

#include <functional>

namespace quorvane::mailhost {

class Host;

// The D-Bus face of the host on one connection (the session bus normally).
//
// Service name "ai.quorvane.MailHost"; objects and interfaces:
//   /ai/quorvane/MailHost                 ai.quorvane.MailHost               (control, consent)
//   /ai/quorvane/MailHost/Scripts         ai.quorvane.MailHost.Scripts       (the script endpoint)
//   /ai/quorvane/MailHost/Accessibility   ai.quorvane.MailHost.Accessibility (the element tree)
//   /ai/quorvane/MailHost/Keys            ai.quorvane.MailHost.Keys          (synthetic keys)
// Errors are "ai.quorvane.MailHost.Error.<Name>" with a readable message.
// Callers are identified by the executable of their bus connection's process.
class MailHostService : public QObject {
    Q_OBJECT
public:
    static inline const QString kServiceName = QStringLiteral("ai.quorvane.MailHost");
    static inline const QString kPath = QStringLiteral("/ai/quorvane/MailHost");
    static inline const QString kErrorPrefix = QStringLiteral("ai.quorvane.MailHost.Error.");

    // testControl allows presetting consent over the bus (for tests only).
    MailHostService(Host* host, QDBusConnection connection, bool testControl, QObject* parent = nullptr);

    // Registers the objects, then claims the name; false when the name is taken.
    bool registerOnBus(QString* error = nullptr);
    // The host's orderly end, on the main thread while the bus still carries replies: the
    // script requests still owed an answer get an error and the script thread ends,
    // indexing ends, and only then are the objects and the name released, so that a host
    // started next never opens the data folder while this one may still write to it.
    // Idempotent.
    void close();

    Host* host() const { return m_host; }
    bool testControl() const { return m_testControl; }
    QDBusConnection connection() const { return m_connection; }
    ClientIdentity clientOf(const QDBusMessage& message);

private:
    Host* m_host;
    QDBusConnection m_connection;
    bool m_testControl;
    QHash<QString, ClientIdentity> m_clients; // by unique bus name
};

// Shared plumbing of the four bus objects: consent or trust checks before work,
// with delayed replies while the user is being asked.
class ServiceObject : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit ServiceObject(MailHostService* service);

protected:
    struct Outcome {
        QVariant value;
        QString error; // short name, without the prefix
        QString message;
        static Outcome fail(const QString& error, const QString& message) { return {QVariant(), error, message}; }
    };
    // Runs work once the caller holds the given permission; asks the user first when
    // prompt is true and nothing is decided yet.
    QVariant gated(const QString& service, bool prompt, std::function<Outcome()> work);
    void replyError(const QString& error, const QString& message);
    Host* host() const { return m_service->host(); }
    MailHostService* m_service;
};

} // namespace quorvane::mailhost
