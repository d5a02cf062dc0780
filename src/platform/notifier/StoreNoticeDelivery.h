#pragma once

// Shows what the stores set aside (see StoreNotices) as one desktop notification, on the
// main thread: every notice recorded before the main thread gets to it goes into the same one.

#include "platform/notifier/Notifier.h"

#include <atomic>
#include <functional>

namespace quorvane {

class StoreNoticeDelivery {
public:
    // `post` runs a step later on the main thread (postToMain in the application). Notices
    // already recorded are shown at the first chance. Both must outlive this object.
    StoreNoticeDelivery(Notifier& notifier, std::function<void(std::function<void()>)> post);
    ~StoreNoticeDelivery();
    StoreNoticeDelivery(const StoreNoticeDelivery&) = delete;
    StoreNoticeDelivery& operator=(const StoreNoticeDelivery&) = delete;

    // Shows what is waiting, as one notification; nothing when nothing waits.
    void deliver();

private:
    void schedule();

    Notifier& m_notifier;
    std::function<void(std::function<void()>)> m_post;
    std::atomic<bool> m_scheduled{false};
};

} // namespace quorvane
