#include "foundation/Cancellation.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace quorvane {

const char* CancelledError::what() const noexcept
{
    return "cancelled";
}

namespace detail {

class CancellationState {
public:
    bool isCancelled() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

    // Returns 0 when already cancelled (the caller then runs the callback itself).
    quint64 add(std::function<void()>& callback)
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return 0;
        const quint64 id = ++m_lastId;
        m_callbacks.emplace(id, std::move(callback));
        return id;
    }

    void remove(quint64 id)
    {
        std::unique_lock lock(m_mutex);
        if (m_callbacks.erase(id) > 0)
            return;
        // Already taken by cancel(): wait until it has returned, unless this very thread
        // is running it (a callback that drops its own registration).
        if (m_runningId == id && m_runningThread != std::this_thread::get_id())
            m_finished.wait(lock, [&] { return m_runningId != id; });
    }

    void cancel()
    {
        std::unique_lock lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_runningThread = std::this_thread::get_id();
        while (!m_callbacks.empty()) {
            auto node = m_callbacks.extract(m_callbacks.begin());
            m_runningId = node.key();
            lock.unlock();
            try {
                node.mapped()();
            } catch (...) {
                // A throwing callback must not stop the others from hearing the cancel.
            }
            node = {};
            lock.lock();
            m_runningId = 0;
            m_finished.notify_all();
        }
    }

    // Keeps the link to a parent alive for as long as this state lives.
    CancellationRegistration parentLink;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    std::map<quint64, std::function<void()>> m_callbacks;
    quint64 m_lastId = 0;
    quint64 m_runningId = 0;
    std::thread::id m_runningThread;
    bool m_cancelled = false;
};

} // namespace detail

CancellationRegistration::CancellationRegistration(std::weak_ptr<detail::CancellationState> state,
                                                   quint64 id)
    : m_state(std::move(state))
    , m_id(id)
{
}

CancellationRegistration::~CancellationRegistration()
{
    reset();
}

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CancellationRegistration::reset()
{
    if (m_id == 0)
        return;
    if (auto state = m_state.lock())
        state->remove(m_id);
    m_state.reset();
    m_id = 0;
}

CancellationToken::CancellationToken(std::shared_ptr<detail::CancellationState> state)
    : m_state(std::move(state))
{
}

bool CancellationToken::isCancelled() const
{
    return m_state && m_state->isCancelled();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> callback) const
{
    if (!m_state || !callback)
        return {};
    const quint64 id = m_state->add(callback);
    if (id == 0) {
        callback();
        return {};
    }
    return CancellationRegistration(m_state, id);
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>())
{
}

CancellationSource::CancellationSource(const CancellationToken& parent)
    : CancellationSource()
{
    // The parent holds only a weak reference, so a forgotten child is freed normally.
    std::weak_ptr<detail::CancellationState> child = m_state;
    m_state->parentLink = parent.onCancel([child] {
        if (auto state = child.lock())
            state->cancel();
    });
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

void CancellationSource::cancel()
{
    if (m_state)
        m_state->cancel();
}

bool CancellationSource::isCancelled() const
{
    return m_state && m_state->isCancelled();
}

QCoro::Task<> sleepFor(std::chrono::milliseconds duration, CancellationToken token)
{
    token.throwIfCancelled();
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::max(duration, std::chrono::milliseconds(0)));
    {
        // Cancellation may come from any thread; the timer is restarted with no delay on
        // its own thread, which resumes this coroutine there.
        const auto wake = token.onCancel([&timer] {
            QMetaObject::invokeMethod(&timer, [&timer] { timer.start(0); }, Qt::QueuedConnection);
        });
        co_await timer;
    }
    token.throwIfCancelled();
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace quorvane
