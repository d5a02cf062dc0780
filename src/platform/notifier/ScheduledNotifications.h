#pragma once

// Reminders at a later time over the freedesktop notification service. The desktop keeps
// no scheduled notifications, so the pending requests are kept here, in a file of their own
// (owner-only, written atomically), and armed again at every start. Qt's timers run on
// monotonic time, so a wall-clock check every 30 s catches a suspended machine or a clock
// that moved: a request whose time passed while the assistant was not running, or while
// the machine slept, is shown once, at start or on wake.

#include "foundation/Clock.h"
#include "platform/notifier/FollowUpNotificationScheduling.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

namespace quorvane {

class SerialQueue;

class ScheduledNotifications final : public QObject, public FollowUpNotificationScheduling {
    Q_OBJECT
public:
    struct Pending {
        QString identifier;
        QString title;
        QString body;
        // Wall-clock time, UTC.
        QDateTime fireAt;
        bool operator==(const Pending&) const = default;
    };

    static constexpr std::chrono::seconds wallClockCheck{30};

    // Reads `filePath` off the main thread and arms what it holds. Main thread.
    ScheduledNotifications(QString filePath, QDBusConnection bus = QDBusConnection::sessionBus(),
                           Clock& clock = defaultClock(), QString appName = QStringLiteral("Quorvane"),
                           QObject* parent = nullptr);
    ~ScheduledNotifications() override;

    // Granted when the notification service answers; refused when nobody owns its name;
    // throws for any other failed call.
    QCoro::Task<bool> requestAuthorization() override;
    // Kept in the file, then armed; throws when the file cannot be written.
    QCoro::Task<void> add(ScheduledNotificationRequest request) override;
    void remove(const QStringList& identifiers) override;

    bool isLoaded() const { return m_loaded; }
    QList<Pending> pending() const { return m_pending; }
    // Shows what is due now and arms the timer for the next; the timers call it.
    void checkDue();

Q_SIGNALS:
    void loaded();
    // A reminder reached the service (its id there).
    void shown(const QString& identifier, quint32 serviceID);

private:
    void arm();
    void show(Pending request);
    // Writes the pending requests on the file queue; the future says whether they reached it.
    QFuture<bool> persist();

    QString m_path;
    QDBusConnection m_bus;
    Clock& m_clock;
    QString m_appName;
    std::shared_ptr<SerialQueue> m_queue;
    QList<Pending> m_pending;
    // Shown in this run: identifier to the service's id, to close them when withdrawn.
    QHash<QString, quint32> m_shown;
    QTimer m_timer;
    bool m_loaded = false;
};

} // namespace quorvane
