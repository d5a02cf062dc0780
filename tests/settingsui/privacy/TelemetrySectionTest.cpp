// The telemetry section: the switch's calls, the audit rows and the clear.

#include "support/TempDir.h"

#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "records/Telemetry.h"
#include "settings/AppSettings.h"
#include "settingsui/privacy/TelemetrySection.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Settings are built from defaults, and telemetry from settings and dir, so the order of the
// members matters.
struct TelemetryScene {
    TelemetryScene() { installTranslations(); }
    // Names events by index from 0. They reach the audit when the setting is opted in; opted out,
    // nothing is kept.
    void record(int count)
    {
        for (int i = 0; i < count; ++i)
            telemetry.record({QStringLiteral("event.%1").arg(i), {}});
    }
    TempDir dir;
    DefaultsStore defaults;
    AppSettings settings{defaults};
    // No endpoint a batch may go to: nothing leaves the test.
    Telemetry telemetry{settings, dir.path(), QUrl()};
};

TEST(TelemetrySectionTest, ShowingCallsNothingAndTheSwitchStartsAndStops)
{
    TelemetryScene s;
    // Opts in through the settings, not through the section's switch. Events are recorded from
    // then on, but telemetry is not started, so the next checks can show that building the section
    // does not start it either.
    s.settings.setTelemetryOptedIn(true);
    s.record(2);
    TelemetrySection section(&s.settings, &s.telemetry);
    EXPECT_FALSE(s.telemetry.isRunning());
    EXPECT_EQ(section.auditRows().size(), 2);
    const QString id = s.telemetry.installId();

    // Opting out does more than stop: it empties the audit and replaces the install id.
    section.setOptedIn(false);
    EXPECT_TRUE(section.auditRows().isEmpty());
    EXPECT_NE(s.telemetry.installId(), id);
    EXPECT_EQ(section.statusText(), tr("telemetry.audit_status_off"));

    // Opting in again starts telemetry with an empty audit; the two earlier events do not come
    // back.
    section.setOptedIn(true);
    EXPECT_TRUE(s.telemetry.isRunning());
    EXPECT_TRUE(section.auditRows().isEmpty());
    EXPECT_EQ(section.statusText(), tr("telemetry.audit_never_flushed"));
}

TEST(TelemetrySectionTest, RowsAreNewestFirstAtMostAHundredWithSeconds)
{
    TelemetryScene s;
    s.settings.setTelemetryOptedIn(true);
    // Of events 0 to 129 the newest hundred are shown, so the first row is event.129 and the last
    // is 129 - 99 = event.30.
    s.record(130);
    TelemetrySection section(&s.settings, &s.telemetry);
    const QVariantList rows = section.auditRows();
    ASSERT_EQ(rows.size(), 100);
    const QVariantMap first = rows.first().toMap();
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("event.129"));
    EXPECT_EQ(rows.last().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("event.30"));
    // Two colons mean hours, minutes and seconds.
    EXPECT_EQ(first.value(QStringLiteral("time")).toString().count(QLatin1Char(':')), 2);
    EXPECT_FALSE(first.value(QStringLiteral("sent")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("hover")).toString(), tr("telemetry.audit_never_flushed"));
    EXPECT_TRUE(first.value(QStringLiteral("preview")).toString().contains(QStringLiteral("\"name\":\"event.129\"")));
}

TEST(TelemetrySectionTest, ClearRestartsOnlyWhenOptedIn)
{
    for (bool optedIn : {true, false}) {
        TelemetryScene s;
        // Opted in first in both rounds, since events recorded while opted out would leave nothing
        // to clear; the round's own setting follows.
        s.settings.setTelemetryOptedIn(true);
        s.record(3);
        s.settings.setTelemetryOptedIn(optedIn);
        TelemetrySection section(&s.settings, &s.telemetry);
        const QString id = s.telemetry.installId();
        section.clearAudit();
        EXPECT_TRUE(section.auditRows().isEmpty());
        // The id changes in both rounds; what depends on the setting is whether telemetry runs
        // afterwards.
        EXPECT_NE(s.telemetry.installId(), id);
        EXPECT_EQ(s.telemetry.isRunning(), optedIn);
        // One event after the clear shows the outcome: opted in, it carries the new id; opted out,
        // it is not kept.
        s.record(1);
        if (optedIn)
            EXPECT_EQ(s.telemetry.auditHistory().value(0).installId, std::optional<QString>(s.telemetry.installId()));
        else
            EXPECT_TRUE(s.telemetry.auditHistory().isEmpty());
    }
}

TEST(TelemetrySectionTest, EmptyAuditStillClears)
{
    TelemetryScene s;
    TelemetrySection section(&s.settings, &s.telemetry);
    EXPECT_TRUE(section.auditRows().isEmpty());
    // Clearing must cope with an empty audit and, with no opt-in, must not start anything.
    section.clearAudit();
    EXPECT_FALSE(s.telemetry.isRunning());
}

} // namespace
