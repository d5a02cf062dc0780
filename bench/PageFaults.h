#pragma once

// What one page fault costs on this machine (microseconds): where faults are slow (some
// virtual machines) fresh memory weighs on a measured time, and the benchmarks report it
// beside their figures.

#include <QElapsedTimer>

#include <sys/mman.h>

#include <cstddef>

inline double pageFaultMicros()
{
    static const double micros = [] {
        constexpr size_t size = 32 << 20;
        QElapsedTimer t;
        t.start();
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return 0.0;
        for (size_t at = 0; at < size; at += 4096)
            static_cast<volatile char*>(p)[at] = 1;
        const double us = double(t.nsecsElapsed()) / 1e3 / double(size / 4096);
        ::munmap(p, size);
        return us;
    }();
    return micros;
}
