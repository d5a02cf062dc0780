/*
 * Holds the process-wide notifier as an atomic pointer, with a dropping one standing in while it
 * is null, and a recording notifier whose list is guarded by a mutex.
 */
#include "platform/notifier/Notifier.h"

#include <atomic>

namespace quorvane {

namespace {

class DroppingNotifier final : public Notifier {
public:
    void notify(const QString&, const QString&) override {}
};

DroppingNotifier& droppingNotifier()
{
    static DroppingNotifier instance;
    return instance;
}

std::atomic<Notifier*>& installed()
{
    static std::atomic<Notifier*> notifier{nullptr};
    return notifier;
}

} // namespace

Notifier& defaultNotifier()
{
    Notifier* notifier = installed().load();
    return notifier ? *notifier : droppingNotifier();
}

Notifier* setDefaultNotifier(Notifier* notifier)
{
    // Ownership stays with the caller. The result is null when the dropping notifier was in
    // effect, and passing it back restores that state.
    return installed().exchange(notifier);
}

void RecordingNotifier::notify(const QString& title, const QString& body)
{
    std::lock_guard lock(m_mutex);
    m_delivered.append({title, body});
}

QList<RecordingNotifier::Delivered> RecordingNotifier::delivered() const
{
    // The caller gets a copy made under the lock, so later deliveries don't change it.
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

void RecordingNotifier::reset()
{
    std::lock_guard lock(m_mutex);
    m_delivered.clear();
}

} // namespace quorvane
