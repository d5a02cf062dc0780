/*
 * Writes each message as one UTF-8 line to syslog and stderr, opening syslog on first use.
 */
#include "foundation/Log.h"

#include <syslog.h>

#include <cstdio>
#include <mutex>

namespace quorvane {

namespace {
std::once_flag openOnce;
}

void logLine(const QString& message)
{
    std::call_once(openOnce, [] { openlog("quorvane", LOG_PID, LOG_USER); });
    const QByteArray line = "[Quorvane] " + message.toUtf8();
    // Passed as an argument, so a "%" in the message is not read as a format.
    syslog(LOG_INFO, "%s", line.constData());
    std::fprintf(stderr, "%s\n", line.constData());
}

} // namespace quorvane
