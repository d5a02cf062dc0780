/*
 * Gathers recorded store notices into one notification: the listener posts a single step, and that
 * step takes everything waiting.
 */
#include "platform/notifier/StoreNoticeDelivery.h"

#include "foundation/StoreNotices.h"

namespace quorvane {

StoreNoticeDelivery::StoreNoticeDelivery(Notifier& notifier, std::function<void(std::function<void()>)> post)
    : m_notifier(notifier)
    , m_post(std::move(post))
{
    // The listener comes first, so a notice recorded before the call below is not missed.
    StoreNotices::setListener([this] { schedule(); });
    schedule();
}

StoreNoticeDelivery::~StoreNoticeDelivery()
{
    StoreNotices::setListener({});
}

void StoreNoticeDelivery::schedule()
{
    // One step on the main thread however many stores record before it runs.
    if (!m_scheduled.exchange(true))
        m_post([this] {
            // Cleared before taking the notices, so one recorded during delivery posts a new step.
            m_scheduled = false;
            deliver();
        });
}

void StoreNoticeDelivery::deliver()
{
    const QList<StoreNotice> notices = StoreNotices::take();
    if (notices.isEmpty())
        return;
    m_notifier.notify(StoreNotices::title(notices), StoreNotices::body(notices));
}

} // namespace quorvane
