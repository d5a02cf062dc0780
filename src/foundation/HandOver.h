#pragma once

// Work handed to another thread through Qt's event queue or thread pool. Qt runs it after
// the hand-over, but orders the two with locks of its own, which a thread sanitizer cannot
// see unless Qt itself was built for it. The flags here show it the same order, so that it
// reports only real races: the work sees everything written before the hand-over and, for
// a caller that waits, the caller sees everything the work wrote. One atomic each way.

#include <atomic>
#include <memory>
#include <utility>

namespace quorvane {

// `fn`, to be called on the other thread.
template <typename Fn>
auto handedOver(Fn fn)
{
    struct Parcel {
        explicit Parcel(Fn f)
            : fn(std::move(f))
        {
        }
        Fn fn;
        std::atomic<bool> sent{false};
    };
    auto parcel = std::make_shared<Parcel>(std::move(fn));
    parcel->sent.store(true, std::memory_order_release);
    return [parcel]() mutable -> decltype(auto) {
        (void)parcel->sent.load(std::memory_order_acquire);
        return parcel->fn();
    };
}

// The end of work whose caller waits for it: the work calls done() last, the caller
// received() once its wait is over.
class HandBack {
public:
    void done() { m_done.store(true, std::memory_order_release); }
    void received() const { (void)m_done.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_done{false};
};

} // namespace quorvane
