// The watcher over scripted permission answers and a timer that ticks when the test says.
#include "shell/PermissionWatcher.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

// Drives a permission watcher by hand: its checks answer from test variables, and its timer merely
// stores the tick it is given. The watcher asks once when built and again in start(), which also
// schedules the first tick; later a new interval is scheduled when "both granted" flips. Handles
// to the timer's records are taken before the timer moves into the watcher, so a test can fire
// ticks and read intervals afterwards. The last test answers through promises, to look at the
// watcher while its questions are still open.
class FakeTimer final : public RepeatingTimer {
public:
    void schedule(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        // The intervals add up to a history, while the stored tick is replaced by the latest one,
        // as rescheduling a single timer would do.
        intervals->push_back(interval);
        *current = std::move(tick);
    }
    // Shared, so that both records stay readable after the watcher has taken the timer, and even
    // after it is destroyed.
    std::shared_ptr<std::vector<std::chrono::milliseconds>> intervals = std::make_shared<std::vector<std::chrono::milliseconds>>();
    std::shared_ptr<std::function<void()>> current = std::make_shared<std::function<void()>>();
};

class PermissionWatcherTest : public ::testing::Test {
protected:
    std::unique_ptr<PermissionWatcher> makeWatcher()
    {
        auto timer = std::make_unique<FakeTimer>();
        // Must be copied before the timer is moved away below.
        intervals = timer->intervals;
        tick = timer->current;
        // The checks read the fixture's variables each time they run, so changing a variable
        // changes the next answer and not the state already published.
        auto watcher = std::make_unique<PermissionWatcher>(
            [this]() -> QCoro::Task<bool> {
                ++automationChecks;
                co_return automation;
            },
            [this]() -> QCoro::Task<bool> {
                ++accessibilityChecks;
                co_return trusted;
            },
            std::move(timer));
        // The spies are attached after the constructor's first check has finished, so they count
        // later changes and not the initial answers.
        automationSpy = std::make_unique<QSignalSpy>(watcher.get(), &PermissionWatcher::mailAutomationChanged);
        accessibilitySpy = std::make_unique<QSignalSpy>(watcher.get(), &PermissionWatcher::accessibilityChanged);
        return watcher;
    }
    // Valid only after makeWatcher(), which sets the pointer.
    std::vector<std::chrono::milliseconds> scheduled() const { return *intervals; }

    bool automation = false;
    bool trusted = false;
    int automationChecks = 0;
    int accessibilityChecks = 0;
    std::shared_ptr<std::vector<std::chrono::milliseconds>> intervals;
    std::shared_ptr<std::function<void()>> tick;
    std::unique_ptr<QSignalSpy> automationSpy;
    std::unique_ptr<QSignalSpy> accessibilitySpy;
};

TEST_F(PermissionWatcherTest, StartsWithFreshAnswersAndNoTimer)
{
    // Set before the watcher is built, because the constructor already asks.
    automation = true;
    auto watcher = makeWatcher();
    EXPECT_TRUE(watcher->mailAutomation());
    EXPECT_FALSE(watcher->accessibility());
    EXPECT_TRUE(scheduled().empty());
    // Refreshing before start() publishes changes but schedules nothing.
    trusted = true;
    watcher->refresh();
    EXPECT_TRUE(watcher->accessibility());
    EXPECT_EQ(accessibilitySpy->count(), 1);
    EXPECT_TRUE(scheduled().empty());
}

TEST_F(PermissionWatcherTest, IntervalFollowsWhetherBothAreGranted)
{
    automation = true;
    auto watcher = makeWatcher();
    watcher->start();
    // Automation alone is granted, so the short interval applies.
    EXPECT_EQ(scheduled(), std::vector{std::chrono::milliseconds(2s)});

    // Accessibility granted while automation is allowed: the 2-second timer becomes 10 s.
    trusted = true;
    (*tick)();
    EXPECT_TRUE(watcher->accessibility());
    EXPECT_EQ(accessibilitySpy->count(), 1);
    EXPECT_EQ(automationSpy->count(), 0);
    EXPECT_EQ(scheduled(), (std::vector<std::chrono::milliseconds>{2s, 10s}));

    // Nothing changed: no publication and no rescheduling.
    (*tick)();
    watcher->refresh();
    EXPECT_EQ(accessibilitySpy->count(), 1);
    EXPECT_EQ(automationSpy->count(), 0);
    EXPECT_EQ(scheduled().size(), 2u);

    // Revoking either brings back 2 seconds.
    automation = false;
    (*tick)();
    EXPECT_FALSE(watcher->mailAutomation());
    EXPECT_EQ(automationSpy->count(), 1);
    EXPECT_EQ(scheduled(), (std::vector<std::chrono::milliseconds>{2s, 10s, 2s}));
    automation = true;
    (*tick)();
    trusted = false;
    (*tick)();
    // Granting automation again adds 10 s, and losing accessibility adds the final 2 s.
    EXPECT_EQ(scheduled(), (std::vector<std::chrono::milliseconds>{2s, 10s, 2s, 10s, 2s}));

    // A change that leaves "both granted" as it was keeps the interval.
    automation = false;
    (*tick)();
    // The three changes are revoked, granted and revoked again. Accessibility was already gone at
    // the last one, so "both granted" stayed false and the list keeps its five entries.
    EXPECT_EQ(automationSpy->count(), 3);
    EXPECT_EQ(scheduled().size(), 5u);
}

TEST_F(PermissionWatcherTest, StartsWithTenSecondsWhenBothAreGranted)
{
    // Built while both answers are no, so a start() that relied on them would schedule 2 seconds.
    auto watcher = makeWatcher();
    automation = trusted = true; // granted meanwhile: start() re-checks first
    watcher->start();
    EXPECT_TRUE(watcher->mailAutomation());
    EXPECT_TRUE(watcher->accessibility());
    EXPECT_EQ(scheduled(), std::vector{std::chrono::milliseconds(10s)});
}

TEST_F(PermissionWatcherTest, SecondStartDoesNothingNotEvenACheck)
{
    auto watcher = makeWatcher();
    watcher->start();
    // Counts the checks made by the constructor and by the first start().
    const int checks = automationChecks + accessibilityChecks;
    // Changed so that a hidden check would show in the published state as well as in the counter.
    automation = true;
    watcher->start();
    EXPECT_EQ(automationChecks + accessibilityChecks, checks);
    EXPECT_FALSE(watcher->mailAutomation());
    EXPECT_EQ(scheduled().size(), 1u);
}

TEST_F(PermissionWatcherTest, AssigningAutomationAnnouncesOnlyAChange)
{
    auto watcher = makeWatcher();
    watcher->setMailAutomation(true);
    watcher->setMailAutomation(true);
    EXPECT_TRUE(watcher->mailAutomation());
    EXPECT_EQ(automationSpy->count(), 1);
}

TEST(PermissionWatcherTimer, TicksOfADestroyedWatcherDoNothing)
{
    auto timer = std::make_unique<FakeTimer>();
    // Keeps the stored tick reachable after the watcher and its timer are gone.
    auto tick = timer->current;
    int checks = 0;
    {
        PermissionWatcher watcher(
            [&]() -> QCoro::Task<bool> {
                ++checks;
                co_return false;
            },
            []() -> QCoro::Task<bool> { co_return false; }, std::move(timer));
        watcher.start();
    }
    // Holds the checks from construction and start(); a stray tick would raise the number.
    const int before = checks;
    // The timer went with the watcher here; a tick that outlived it must not reach it.
    if (*tick)
        (*tick)();
    EXPECT_EQ(checks, before);
}

// Answers that the test hands over when it likes.
struct PendingAnswers {
    // One promise per question, oldest first. QPromise cannot be copied, so the list and the
    // waiting coroutine share it.
    QList<std::shared_ptr<QPromise<bool>>> automation;
    QList<std::shared_ptr<QPromise<bool>>> accessibility;

    // The queue is captured by reference and must outlive the watcher, which is why the test
    // declares its answers first.
    static PermissionWatcher::Check check(QList<std::shared_ptr<QPromise<bool>>>& queue)
    {
        return [&queue]() -> QCoro::Task<bool> {
            auto promise = std::make_shared<QPromise<bool>>();
            promise->start();
            // Queued before the coroutine suspends, so the test sees the question as soon as the
            // check has been called.
            queue.append(promise);
            co_return co_await promise->future();
        };
    }
    static void give(const std::shared_ptr<QPromise<bool>>& promise, bool answer)
    {
        // The result has to go in before finish(), since a finished promise takes no more results.
        promise->addResult(answer);
        promise->finish();
    }
};

TEST(PermissionWatcherPending, ARecheckWaitingForAnswersTakesNoOtherRequestAndTimesFromItsAnswers)
{
    PendingAnswers answers;
    auto timer = std::make_unique<FakeTimer>();
    auto intervals = timer->intervals;
    auto tick = timer->current;
    PermissionWatcher watcher(PendingAnswers::check(answers.automation), PendingAnswers::check(answers.accessibility),
                              std::move(timer));
    QSignalSpy automationSpy(&watcher, &PermissionWatcher::mailAutomationChanged);
    ASSERT_EQ(answers.automation.size(), 1);
    ASSERT_EQ(answers.accessibility.size(), 1); // both questions are out at once
    EXPECT_TRUE(watcher.isChecking());

    // Asking again, and starting, while the first answers are on their way: no new question
    // and no timer yet.
    watcher.refresh();
    watcher.start();
    EXPECT_EQ(answers.automation.size(), 1);
    EXPECT_TRUE(intervals->empty());

    PendingAnswers::give(answers.automation[0], true);
    PendingAnswers::give(answers.accessibility[0], true);
    // The waiting coroutines resume through the event loop, so it has to run here, for at most 5
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.isChecking(); }, 5000));
    EXPECT_TRUE(watcher.mailAutomation());
    EXPECT_TRUE(watcher.accessibility());
    EXPECT_EQ(automationSpy.count(), 1);
    // A single interval, chosen from the two answers: the start() made while they were pending did
    // not schedule 2 seconds first.
    EXPECT_EQ(*intervals, std::vector{std::chrono::milliseconds(PermissionWatcher::grantedInterval)});

    // The next tick asks again.
    (*tick)();
    EXPECT_EQ(answers.automation.size(), 2);
}

} // namespace
