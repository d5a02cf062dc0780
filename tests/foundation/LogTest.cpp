/*
 * Captures standard error while one message at a time is logged, and compares the bytes with a
 * fixed prefix, the message in UTF-8 and one newline.
 */
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "support/StandardErrorCapture.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace {

using testing::StandardErrorCapture;

} // namespace

TEST(Log, WritesOneLinePerMessageToStandardErrorWithTheProductPrefix)
{
    const struct {
        QString message;
        QByteArray line;
    } cases[] = {
        {QStringLiteral("telemetry: endpoint refused"), "[Quorvane] telemetry: endpoint refused\n"},
        // Printf markers are text, not a format.
        {QStringLiteral("percent %s %n is not a format"), "[Quorvane] percent %s %n is not a format\n"},
        {QStringLiteral("caf\u00e9 \u2014 \U0001F600"), "[Quorvane] caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80\n"},
        {QString(), "[Quorvane] \n"},
    };
    for (const auto& c : cases) {
        // A fresh capture per message keeps earlier lines out of the comparison, which is exact,
        // so an extra or missing byte fails.
        StandardErrorCapture capture;
        quorvane::logLine(c.message);
        EXPECT_EQ(capture.text(), c.line) << c.message.toStdString();
    }
}
