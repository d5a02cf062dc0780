#include <gtest/gtest.h>

#include "foundation/Log.h"

TEST(Log, WritesWithoutCrashingForAnyText)
{
    quorvane::logLine(QStringLiteral("percent %s %n is not a format"));
    quorvane::logLine(QString());
}
