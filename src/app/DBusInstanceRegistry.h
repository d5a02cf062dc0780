#pragma once

// The single-instance rule over the session bus: the running assistant owns the bus name
// "ai.quorvane.app" and answers "Activate" on it. Claiming the name is atomic, so of two
// instances started together exactly one stays.

#include "app/Seams.h"

#include <QDBusConnection>
#include <QObject>

namespace quorvane {

class DBusInstanceRegistry final : public QObject, public InstanceRegistry {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "ai.quorvane.app")

public:
    static inline const QString serviceName = QStringLiteral("ai.quorvane.app");
    static inline const QString objectPath = QStringLiteral("/ai/quorvane/app");

    explicit DBusInstanceRegistry(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QString name = serviceName, QObject* parent = nullptr);

    // Claims the name for this process. When another process holds it, answers that
    // process's id. Without a session bus nobody can be found, and the answer is none.
    std::vector<qint64> otherInstancePids() override;
    // Calls "Activate" on the instance that holds the name (waits at most 2 seconds).
    void activate(qint64 pid) override;

    bool ownsName() const { return m_ownsName; }

public Q_SLOTS:
    // Called over the bus by a later launch.
    Q_SCRIPTABLE void Activate();

Q_SIGNALS:
    void activationRequested();

private:
    QDBusConnection m_bus;
    QString m_name;
    bool m_ownsName = false;
};

} // namespace quorvane
