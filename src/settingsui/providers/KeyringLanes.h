#pragma once

// The keyring work of the providers group, off the main thread: one serial lane per provider
// kind, so that the reads, writes and deletes of one kind reach the keyring in the order
// they were asked, while different kinds do not wait for each other. A lane's thread is
// made at its first use.

#include "foundation/HandOver.h"
#include "foundation/SerialQueue.h"
#include "settings/AIProviderKind.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace quorvane {

class KeyringLanes {
public:
    KeyringLanes() = default;
    // Each lane finishes the jobs already queued, then stops (bounded by SerialQueue).
    ~KeyringLanes();
    KeyringLanes(const KeyringLanes&) = delete;
    KeyringLanes& operator=(const KeyringLanes&) = delete;

    // Runs `fn` on the kind's lane after the jobs queued before it; its value, or what it
    // threw (SerialQueueStopped once the lane has stopped), comes back to the awaiting
    // coroutine. `fn` must not reach the caller's objects: it may outlive them.
    template <typename Fn>
    QCoro::Task<std::invoke_result_t<Fn&>> run(AIProviderKind kind, Fn fn)
    {
        using T = std::invoke_result_t<Fn&>;
        struct Box {
            std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
            std::exception_ptr error;
            HandBack back;
        };
        auto box = std::make_shared<Box>();
        QFuture<void> running = lane(kind).async(handedOver([box, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<T>)
                    fn();
                else
                    box->value.emplace(fn());
            } catch (...) {
                box->error = std::current_exception();
            }
            box->back.done();
        }));
        try {
            co_await running;
        } catch (...) {
            // The lane stopped before the job ran.
            box->error = std::current_exception();
        }
        box->back.received();
        if (box->error)
            std::rethrow_exception(box->error);
        if constexpr (!std::is_void_v<T>)
            co_return std::move(*box->value);
    }

private:
    SerialQueue& lane(AIProviderKind kind);

    std::array<std::unique_ptr<SerialQueue>, allAIProviderKinds.size()> m_lanes;
};

} // namespace quorvane
