#pragma once

// The main-thread stall figures of the benchmarks that measure waiting work: the longest
// stall and the longest of the thread's own, against one frame, and the same stretch with
// nothing asked, which is what the machine alone costs the probe.

#include "support/MainThreadProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

inline constexpr int frameBudgetMs = 16;

// The longest stalls seen over a benchmark's iterations.
struct LongestStalls {
    qint64 any = 0;
    qint64 own = 0;

    void add(const quorvane::test::MainThreadProbe& probe)
    {
        any = std::max<qint64>(any, probe.longestStall().count());
        own = std::max<qint64>(own, probe.longestOwnStall().count());
    }
    void report(benchmark::State& state) const
    {
        state.counters["longest_stall_ms"] = double(any);
        state.counters["longest_own_stall_ms"] = double(own);
    }
    void reportAgainstOneFrame(benchmark::State& state) const
    {
        report(state);
        state.SetLabel(own <= frameBudgetMs ? "own stalls within one frame" : "OWN STALL LONGER THAN ONE FRAME");
    }
};

// The main thread left alone for `stretch`, probed as the measured work is.
inline void idleMainThreadFor(benchmark::State& state, std::chrono::milliseconds stretch)
{
    LongestStalls stalls;
    for (auto _ : state) {
        quorvane::test::MainThreadProbe probe;
        quorvane::test::runEventLoopFor(stretch);
        stalls.add(probe);
    }
    stalls.report(state);
    state.SetLabel("nothing asked: the machine's share");
}
