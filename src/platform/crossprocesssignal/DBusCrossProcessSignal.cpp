/*
 * Broadcasts named wake-ups on the bus and wakes local observers for those sent by the same Unix
 * user. An incoming signal goes from received() through the sender check, which may wait for a
 * look-up, into a set of pending names that a zero-length timer empties into the observers. The
 * receiver's maps and sets have no lock because they are used on its own thread; what other
 * threads also reach sits in Shared. A post from this process takes the same way round over the
 * bus.
 */
#include "platform/crossprocesssignal/DBusCrossProcessSignal.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <mutex>
#include <utility>
#include <unistd.h>

namespace quorvane {

// Owned jointly by the outer object and the receiver, so a receiver deleted later on the worker
// still finds it. The lock covers the look-up only; the observers bring their own.
struct DBusCrossProcessSignal::Shared {
    std::mutex lock;
    UserLookup lookup; // empty: ask the bus
    InProcessSignal observers;
};

// Lives on the worker: every signal, look-up and wake-up is handled there.
class DBusCrossProcessSignal::Receiver final : public QObject {
    Q_OBJECT

public:
    Receiver(QDBusConnection bus, std::shared_ptr<Shared> shared)
        : m_bus(std::move(bus))
        , m_shared(std::move(shared))
    {
        // A single shot of zero length fires once the loop has handled the events already queued,
        // which is what gathers a burst into one flush.
        m_flush.setSingleShot(true);
        m_flush.setInterval(0);
        connect(&m_flush, &QTimer::timeout, this, &Receiver::flush);
    }

public Q_SLOTS:
    void received(const QDBusMessage& message)
    {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 1 || arguments.first().metaType().id() != QMetaType::QString)
            return;
        const QString name = arguments.first().toString();
        const QString sender = message.service();
        // A sender known to belong to another user is dropped here without asking the bus again.
        if (const auto known = m_senderUsers.constFind(sender); known != m_senderUsers.constEnd()) {
            if (*known == ::geteuid())
                wake(name);
            return;
        }
        if (sender.isEmpty())
            return;
        // One question per sender: the signals that come meanwhile wait for its answer.
        if (const auto waiting = m_waiting.find(sender); waiting != m_waiting.end()) {
            waiting->insert(name);
            return;
        }
        // Entered before the look-up starts, because a replaced look-up may answer at once and
        // answered() must already find the name.
        m_waiting.insert(sender, QSet<QString>{name});
        // The answer may come after the receiver is gone; the guarded pointer is then null and the
        // answer is ignored.
        QPointer<Receiver> self(this);
        lookup(sender, [self, sender](std::optional<uint> user) {
            if (self)
                self->answered(sender, user);
        });
    }

private:
    void lookup(const QString& sender, std::function<void(std::optional<uint>)> answer)
    {
        UserLookup replaced;
        {
            // Copied out so that the lock is not held while the look-up runs, which could
            // otherwise deadlock if it called setUserLookup().
            std::lock_guard guard(m_shared->lock);
            replaced = m_shared->lookup;
        }
        if (replaced) {
            replaced(sender, std::move(answer));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
        call << sender;
        // The receiver is the watcher's parent, so a question still open when the receiver dies
        // goes with it.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                    QDBusPendingReply<uint> reply = *w;
                    w->deleteLater();
                    answer(reply.isError() ? std::nullopt : std::optional<uint>(reply.value()));
                });
    }

    void answered(const QString& sender, std::optional<uint> user)
    {
        // Taking the entry out also ends the wait when the look-up failed. Nothing is remembered
        // in that case, so the sender's next signal asks again.
        const QSet<QString> names = m_waiting.take(sender);
        if (!user)
            return;
        // Senders come and go; the memory of them stays small.
        if (m_senderUsers.size() >= 256)
            m_senderUsers.clear();
        m_senderUsers.insert(sender, *user);
        if (*user != ::geteuid())
            return;
        for (const QString& name : names)
            wake(name);
    }

    // Woken after the signals already received in this turn of the loop, once per name.
    void wake(const QString& name)
    {
        m_pending.insert(name);
        // A running timer is left alone; restarting it for each name would let a steady flood push
        // the flush back.
        if (!m_flush.isActive())
            m_flush.start();
    }

    void flush()
    {
        // Emptied before the observers run, so a name that arrives during their callbacks lands in
        // a fresh set and gets its own flush.
        const QSet<QString> names = std::exchange(m_pending, {});
        for (const QString& name : names)
            m_shared->observers.post(name);
    }

    QDBusConnection m_bus;
    std::shared_ptr<Shared> m_shared;
    QHash<QString, uint> m_senderUsers;
    QHash<QString, QSet<QString>> m_waiting;
    QSet<QString> m_pending;
    QTimer m_flush{this};
};

DBusCrossProcessSignal::DBusCrossProcessSignal(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_shared(std::make_shared<Shared>())
    , m_receiver(new Receiver(m_bus, m_shared))
{
    // A worker made after quitting began never starts: the signal is then received here.
    if (QThread* thread = m_worker.thread())
        m_receiver->moveToThread(thread);
}

DBusCrossProcessSignal::~DBusCrossProcessSignal()
{
    // Disconnected before the receiver is handed over for deletion, with the same arguments as in
    // observe(), since the bus matches on them.
    if (m_connected)
        m_bus.disconnect(QString(), QLatin1String(path), QLatin1String(interface), QLatin1String(member), m_receiver,
                         SLOT(received(QDBusMessage)));
    if (!m_worker.thread()) {
        delete m_receiver;
        return;
    }
    // Deleted on its own thread; a worker already stopped takes it with it.
    (void)m_worker.async([receiver = m_receiver] { delete receiver; });
}

void DBusCrossProcessSignal::setUserLookup(UserLookup lookup)
{
    std::lock_guard guard(m_shared->lock);
    m_shared->lookup = std::move(lookup);
}

void DBusCrossProcessSignal::post(const QString& name)
{
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(path), QLatin1String(interface), QLatin1String(member));
    signal << name;
    m_bus.send(signal);
}

void DBusCrossProcessSignal::observe(const QString& name, std::function<void()> wake)
{
    // Registered before the bus connection is made, so the first signal to arrive already finds
    // its observer. One connection serves all names, and a failed attempt is repeated by the next
    // observe().
    m_shared->observers.observe(name, std::move(wake));
    if (!m_connected)
        m_connected = m_bus.connect(QString(), QLatin1String(path), QLatin1String(interface), QLatin1String(member),
                                    m_receiver, SLOT(received(QDBusMessage)));
}

} // namespace quorvane

#include "DBusCrossProcessSignal.moc"
