// Feeds arbitrary bytes as a process's kernel status line (its name is whatever the process
// chose, parentheses and spaces included) and as the system's status text: reading the start
// time must never fail, and a time it gives is never before the boot.
#include "platform/workspace/Workspace.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\0');
    const QByteArray stat = split < 0 ? bytes : bytes.left(split);
    const QByteArray system = split < 0 ? QByteArray("btime 1700000000\n") : bytes.mid(split + 1);
    if (const auto start = quorvane::processStartTime(stat, system, 100)) {
        if (!start->isValid())
            std::abort();
    }
    const QByteArray named = "7 (" + bytes + ") S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 4200 1\n";
    const auto start = quorvane::processStartTime(named, "btime 1700000000\n", 100);
    if (!start || start->toSecsSinceEpoch() != 1700000042)
        std::abort();
    return 0;
}
