// The reminder scheduler against a small recording notification service on a bus of the
// test's own.
#include "FakeClock.h"
#include "NotificationServer.h"
#include "PrivateBus.h"
#include "TempDir.h"
#include "platform/notifier/ScheduledNotifications.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusContext>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// A notification service that refuses every question.
class Refusing : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public Q_SLOTS:
    // Answers as a D-Bus error, which is how a service that exists but will not help differs from
    // a name that nobody owns.
    QStringList GetCapabilities()
    {
        // Once an error reply has been sent, Qt ignores the slot's return value, so the empty list
        // below never reaches the caller as an answer.
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
        return {};
    }
};

// Each scheduler made by start() gets the same file, bus and clock, so a second one in a test
// stands for the program started again.
class ScheduledNotificationsTest : public ::testing::Test {
protected:
    // The object is exported before the name is claimed, so whoever sees the name finds an object
    // behind it.
    void registerService(QObject* object)
    {
        QDBusConnection connection = bus.connect();
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), object,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    std::unique_ptr<ScheduledNotifications> start()
    {
        auto scheduler = std::make_unique<ScheduledNotifications>(dir.file(QStringLiteral("scheduled.json")),
                                                                  bus.connect(), clock);
        // Waits in the event loop because loading ends asynchronously; a timeout is recorded as a
        // failure, but the scheduler is still returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return scheduler->isLoaded(); }, 5000));
        return scheduler;
    }
    void add(ScheduledNotifications& scheduler, const QString& id, double seconds)
    {
        // The seconds count from the fake clock's present, and waitFor returns when the add is
        // complete. The brackets and ampersand in the body are there to be escaped.
        QCoro::waitFor(scheduler.add({id, QStringLiteral("Follow-up due"), QStringLiteral("bob@x.org: <Budget> & more"),
                                      seconds}));
    }
    void advance(qint64 seconds) { clock.advance(std::chrono::seconds(seconds)); }

    PrivateBus bus;
    FakeClock clock;
    TempDir dir;
    // With body-markup announced, a body is read as markup, which is why the first test expects
    // &lt;Budget&gt; and not the raw text.
    NotificationServer service{{QStringLiteral("body"), QStringLiteral("body-markup")}};
};

} // namespace

TEST_F(ScheduledNotificationsTest, ShownAtItsTimeAndWithdrawn)
{
    registerService(&service);
    auto scheduler = start();
    // Attached before anything is due, so no emission is missed; the signal's first argument is
    // the id.
    QSignalSpy shown(scheduler.get(), &ScheduledNotifications::shown);
    EXPECT_TRUE(QCoro::waitFor(scheduler->requestAuthorization()));
    add(*scheduler, QStringLiteral("A"), 60);
    add(*scheduler, QStringLiteral("B"), 120);
    add(*scheduler, QStringLiteral("C"), 120);

    advance(59);
    scheduler->checkDue();
    QTest::qWait(50); // nothing may arrive: give a wrong call the time to show
    EXPECT_TRUE(service.received.isEmpty());
    advance(1);
    scheduler->checkDue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 1; }, 5000));
    EXPECT_EQ(service.received[0].summary, QStringLiteral("Follow-up due"));
    EXPECT_EQ(service.received[0].body, QStringLiteral("bob@x.org: &lt;Budget&gt; &amp; more"));

    // Withdrawn before its time: never shown; after it: closed.
    scheduler->remove({QStringLiteral("B")});
    // The clock now stands at 120, when B and C would both be due; B is gone, so the total rises
    // from one to two.
    advance(60);
    scheduler->checkDue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() == 2; }, 5000));
    EXPECT_EQ(service.received.size(), 2);
    EXPECT_EQ(shown.last().first().toString(), QStringLiteral("C"));
    scheduler->remove({QStringLiteral("A"), QStringLiteral("C")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.closed.size() == 2; }, 5000));
    // A was given 100 and C 101; B was never sent and used up no id.
    EXPECT_EQ(service.closed, (QList<uint>{100, 101}));
    EXPECT_TRUE(scheduler->pending().isEmpty());
}

TEST_F(ScheduledNotificationsTest, SurvivesARestart)
{
    registerService(&service);
    {
        auto scheduler = start();
        // Leaving the block destroys the scheduler, so what the next one knows comes from the
        // file. Both delays, 3600 and 60, lie within the 7200 seconds advanced later.
        add(*scheduler, QStringLiteral("later"), 3600);
        add(*scheduler, QStringLiteral("missed"), 60);
    }
    // Started again before the first is due: it waits for its time.
    {
        auto scheduler = start();
        EXPECT_EQ(scheduler->pending().size(), 2);
        EXPECT_TRUE(service.received.isEmpty());
    }
    // Started after both times passed while it was not running: each shown once, at start.
    advance(7200);
    {
        auto scheduler = start();
        // No checkDue() is called here: starting alone has to deliver what was missed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.received.size() == 2; }, 5000));
    }
    auto again = start();
    // Gives a repeated delivery time to arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(service.received.size(), 2);
    EXPECT_TRUE(again->pending().isEmpty());
}

TEST_F(ScheduledNotificationsTest, Authorisation)
{
    auto scheduler = start();
    EXPECT_FALSE(QCoro::waitFor(scheduler->requestAuthorization())); // nobody owns the name
    Refusing refusing;
    // Registered after the first question, so the same scheduler meets both cases; its earlier
    // false must not be remembered as the answer.
    registerService(&refusing);
    // waitFor does not carry an exception out: the answer is caught inside.
    const bool threw = QCoro::waitFor([](ScheduledNotifications& s) -> QCoro::Task<bool> {
        try {
            // The call and the await both sit inside the try, so a throw from either is caught.
            // The scheduler comes in as a parameter, which the coroutine frame keeps.
            QCoro::Task<bool> asking = s.requestAuthorization();
            co_await std::move(asking);
        } catch (const std::exception&) {
            co_return true;
        }
        co_return false;
    }(*scheduler));
    EXPECT_TRUE(threw);
}

#include "ScheduledNotificationsTest.moc"
