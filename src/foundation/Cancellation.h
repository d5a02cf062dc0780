#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace quorvane {

// Thrown by throwIfCancelled() and by waits that a cancellation cut short.
class CancelledError : public std::exception {
public:
    const char* what() const noexcept override;
};

namespace detail {
class CancellationState;
}

// Keeps an onCancel() callback registered; unregisters it on destruction. When the
// callback is running on another thread at that moment, destruction waits for it to
// return, so whatever the callback captured by reference stays valid.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    ~CancellationRegistration();
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;

    // Unregisters now (same waiting rule as destruction).
    void reset();

private:
    friend class CancellationToken;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, quint64 id);

    std::weak_ptr<detail::CancellationState> m_state;
    quint64 m_id = 0;
};

// The observing side of a cancellation: cheap to copy, safe to use from any thread.
// A default-constructed token is never cancelled.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const;
    void throwIfCancelled() const;

    // Calls `callback` once, on the thread that cancels. When the token is already
    // cancelled, calls it right away on this thread and returns an empty registration.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state);

    std::shared_ptr<detail::CancellationState> m_state;
};

// The owning side: hands out tokens and cancels them. A source made with a parent
// token is cancelled as soon as the parent is (and may also be cancelled alone).
class CancellationSource {
public:
    CancellationSource();
    explicit CancellationSource(const CancellationToken& parent);

    CancellationToken token() const;
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};

// Suspends the calling coroutine for `duration` (its thread needs a running event
// loop). Wakes early and throws CancelledError when `token` is cancelled.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration, CancellationToken token = {});

// Whether `error` holds a CancelledError.
bool isCancellation(const std::exception_ptr& error);

} // namespace quorvane
