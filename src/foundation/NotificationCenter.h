#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace quorvane {

// One named in-process signal. `object` is the sender (or any identity the poster and
// its observers agree on); it is only compared, never dereferenced.
struct Notification {
    QString name;
    const void* object = nullptr;
    QVariantMap userInfo;
};

enum class NotificationDelivery {
    PostingThread, // called inside post(), on the thread that posts
    MainThread,    // called on the main thread: inside post() there, queued from elsewhere
};

class NotificationCenter;
namespace detail {
struct NotificationCenterState;
struct NotificationObserverEntry;
} // namespace detail

// Keeps an observer registered; removes it on destruction or remove(). Once removal
// returns the callback is not called again, including deliveries already queued; a
// call running on another thread at that moment is waited for.
class NotificationObserver {
public:
    NotificationObserver() = default;
    ~NotificationObserver();
    NotificationObserver(NotificationObserver&& other) noexcept;
    NotificationObserver& operator=(NotificationObserver&& other) noexcept;
    NotificationObserver(const NotificationObserver&) = delete;
    NotificationObserver& operator=(const NotificationObserver&) = delete;

    void remove();
    bool isActive() const;

private:
    friend class NotificationCenter;
    NotificationObserver(std::weak_ptr<detail::NotificationCenterState> center,
                         std::shared_ptr<detail::NotificationObserverEntry> entry);

    std::weak_ptr<detail::NotificationCenterState> m_center;
    std::shared_ptr<detail::NotificationObserverEntry> m_entry;
};

// Named notifications between parts of the process. Thread-safe; callbacks run outside
// the centre's lock, so they may post or add and remove observers.
class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

    // Observes `name` from `object` (nullptr: from any sender).
    [[nodiscard]] NotificationObserver addObserver(const QString& name, const void* object,
                                                   NotificationDelivery delivery,
                                                   std::function<void(const Notification&)> callback);

private:
    std::shared_ptr<detail::NotificationCenterState> m_state;
};

} // namespace quorvane
