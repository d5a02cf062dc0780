// The desktop notifier against a notification service of the test's own, registered on a
// private bus: the real call, as a desktop's notification daemon receives it.
#include "platform/notifier/DesktopNotifier.h"

#include "support/NotificationServer.h"
#include "support/PrivateBus.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QObject>
#include <QTest>

using namespace quorvane;

namespace {

// One run of the test below: what the fake service says it can do, and the body it must then
// receive for the same input.
struct MarkupCase {
    const char* name;
    QStringList capabilities;
    QString expectedBody;
};

class DesktopNotifierTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(DesktopNotifierTest, DeliversTitleAndBodyAsTheServiceReadsThem)
{
    test::PrivateBus bus;
    QDBusConnection serverSide = bus.connect();
    test::NotificationServer server(GetParam().capabilities);
    ASSERT_TRUE(server.registerOn(serverSide));

    DesktopNotifier notifier(bus.connect());
    // The expected body depends on the service's capabilities, so the notification goes out only
    // after the notifier knows them. The wait runs the event loop for up to 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.capabilitiesKnown(); }, 5000));
    notifier.notify(QStringLiteral("Daily spending cap reached"), QStringLiteral("Spent <b>$5</b> & <img src=x>"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received.isEmpty(); }, 5000));
    const auto& got = server.received.first();
    EXPECT_EQ(got.appName, QStringLiteral("Quorvane"));
    // Zero asks for a new notification instead of replacing an earlier one; the timeout of -1
    // further down leaves the expiry to the service.
    EXPECT_EQ(got.replacesId, 0u);
    EXPECT_EQ(got.summary, QStringLiteral("Daily spending cap reached"));
    EXPECT_EQ(got.body, GetParam().expectedBody);
    EXPECT_EQ(got.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("ai.quorvane.app"));
    EXPECT_EQ(got.timeout, -1);
}

// The last argument names each run after its case, so a case name may hold only letters, digits
// and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Markup, DesktopNotifierTest,
    ::testing::Values(
        // A body the service would read as markup must not turn into markup.
        MarkupCase{"readsMarkup", {QStringLiteral("body"), QStringLiteral("body-markup")},
                   QStringLiteral("Spent &lt;b&gt;$5&lt;/b&gt; &amp; &lt;img src=x&gt;")},
        MarkupCase{"plainText", {QStringLiteral("body")}, QStringLiteral("Spent <b>$5</b> & <img src=x>")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopNotifier, WithoutANotificationServiceDropsTheNotificationQuietly)
{
    test::PrivateBus bus;
    DesktopNotifier notifier(bus.connect());
    // One notification is sent before the wait and one after it. With no service to answer,
    // capabilitiesKnown() must still turn true.
    notifier.notify(QStringLiteral("Title"), QStringLiteral("Body"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier.capabilitiesKnown(); }, 5000));
    notifier.notify(QStringLiteral("Title"), QStringLiteral("Body"));
}

} // namespace

