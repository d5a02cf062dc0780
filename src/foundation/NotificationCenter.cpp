/*
 * Passes named notifications from posters to registered observers. The centre's state holds a
 * locked list of shared entries; posting copies the matching ones under that lock, then calls them
 * after releasing it, directly or through the main thread's queue. An entry can therefore be
 * reached after it has left the list, so each has its own lock, active flag and record of running
 * threads. Removal uses these to stop later calls and wait out current ones.
 */
#include "foundation/NotificationCenter.h"

#include "foundation/Log.h"
#include "foundation/MainThread.h"

#include <QList>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace quorvane {

namespace detail {

struct NotificationObserverEntry {
    QString name;
    const void* object = nullptr;
    NotificationDelivery delivery = NotificationDelivery::PostingThread;
    std::function<void(const Notification&)> callback;

    std::mutex mutex;
    std::condition_variable idle;
    bool active = true;
    // Threads inside the callback right now (a thread appears once per nested call).
    QList<std::thread::id> running;

    // Checks the flag and records the thread under one lock, so deactivate either sees this call
    // as running or makes it return before the callback.
    void deliver(const Notification& notification)
    {
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard lock(mutex);
            if (!active)
                return;
            running.append(self);
        }
        // A destructor does the sign-off so that it happens however the callback ends. It removes
        // one occurrence only: after a nested call returns, the outer call is still listed.
        struct Leave {
            NotificationObserverEntry* entry;
            std::thread::id self;
            ~Leave()
            {
                std::lock_guard lock(entry->mutex);
                entry->running.removeOne(self);
                entry->idle.notify_all();
            }
        } leave{this, self};
        try {
            callback(notification);
        } catch (const std::exception& error) {
            // One failing observer must not keep the notification from the others.
            logLine(QStringLiteral("observer of %1 failed: %2")
                        .arg(notification.name, QString::fromUtf8(error.what())));
        }
    }

    // Clears the flag before waiting, so no new call can start meanwhile. The caller must not hold
    // anything that a callback running on another thread needs to finish.
    void deactivate()
    {
        const auto self = std::this_thread::get_id();
        std::unique_lock lock(mutex);
        active = false;
        // A callback removing its own observer must not wait for itself.
        idle.wait(lock, [&] {
            return std::all_of(running.cbegin(), running.cend(),
                               [&](std::thread::id id) { return id == self; });
        });
    }
};

struct NotificationCenterState {
    std::mutex mutex;
    QList<std::shared_ptr<NotificationObserverEntry>> observers;

    void remove(const std::shared_ptr<NotificationObserverEntry>& entry)
    {
        std::lock_guard lock(mutex);
        observers.removeOne(entry);
    }
};

} // namespace detail

// The centre is held weakly, so an observer does not keep it alive and may outlast it.
NotificationObserver::NotificationObserver(std::weak_ptr<detail::NotificationCenterState> center,
                                           std::shared_ptr<detail::NotificationObserverEntry> entry)
    : m_center(std::move(center))
    , m_entry(std::move(entry))
{
}

NotificationObserver::~NotificationObserver()
{
    remove();
}

NotificationObserver::NotificationObserver(NotificationObserver&& other) noexcept
    : m_center(std::move(other.m_center))
    , m_entry(std::move(other.m_entry))
{
}

NotificationObserver& NotificationObserver::operator=(NotificationObserver&& other) noexcept
{
    if (this != &other) {
        // Ends the old registration first; overwriting the handle alone would leave its entry
        // listed and active with nothing left to remove it.
        remove();
        m_center = std::move(other.m_center);
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void NotificationObserver::remove()
{
    if (!m_entry)
        return;
    // Leaving the list hides the entry from later posts; deactivating it then stops posts that had
    // already copied it. The second step is needed even when the centre is gone, as a delivery may
    // still be queued. A second call finds no entry and returns.
    if (auto center = m_center.lock())
        center->remove(m_entry);
    m_entry->deactivate();
    m_entry.reset();
    m_center.reset();
}

bool NotificationObserver::isActive() const
{
    return m_entry != nullptr;
}

NotificationCenter::NotificationCenter()
    : m_state(std::make_shared<detail::NotificationCenterState>())
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may outlive static destruction order.
    static auto* center = new NotificationCenter;
    return *center;
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    QList<std::shared_ptr<detail::NotificationObserverEntry>> matching;
    {
        std::lock_guard lock(m_state->mutex);
        for (const auto& entry : std::as_const(m_state->observers)) {
            // An entry without an object matches any sender, while one with an object does not
            // match a post whose object is null.
            if (entry->name == name && (!entry->object || entry->object == object))
                matching.append(entry);
        }
    }
    if (matching.isEmpty())
        return;
    const Notification notification{name, object, userInfo};
    const bool mainThread = onMainThread();
    for (const auto& entry : std::as_const(matching)) {
        // The queued job copies the entry and the notification, because both must outlive this
        // call. On the main thread delivery is immediate, in the order of registration.
        if (entry->delivery == NotificationDelivery::MainThread && !mainThread)
            postToMain([entry, notification] { entry->deliver(notification); });
        else
            entry->deliver(notification);
    }
}

NotificationObserver NotificationCenter::addObserver(const QString& name, const void* object,
                                                     NotificationDelivery delivery,
                                                     std::function<void(const Notification&)> callback)
{
    auto entry = std::make_shared<detail::NotificationObserverEntry>();
    entry->name = name;
    entry->object = object;
    entry->delivery = delivery;
    entry->callback = std::move(callback);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->observers.append(entry);
    }
    return NotificationObserver(m_state, std::move(entry));
}

} // namespace quorvane
