// The orderly end during an apply: the worker stops with the other background work well
// within the bound, the run goes no further, and the journal left behind loads and yields a
// recovery item for every record. (Each test runs in a process of its own, so stopping the
// process's background work here touches no other test.)
#include "InboxResetServiceFixture.h"

#include "foundation/Shutdown.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

using InboxResetShutdown = InboxResetServiceTest;

TEST_F(InboxResetShutdown, QuitDuringAnApplyOf150)
{
    QList<InboxResetDecision> plan;
    for (int n = 0; n < 150; ++n) {
        plan << irDecision(n, n % 2 ? InboxResetAction::trash : InboxResetAction::markRead);
        FakeInboxResetBackend::ApplyStep slow;
        slow.delay = std::chrono::milliseconds(20); // a mail call's answer takes a while
        fake->queueApply(slow);
    }
    std::atomic<int> reported{0};
    // Never awaited to its end: the run stops with the worker. (Leaked with it.)
    auto* running = new QCoro::Task<InboxResetApplyResult>(
        service->apply(plan, [&](qint64, qint64) -> QCoro::Task<void> {
            ++reported;
            co_return;
        }));
    (void)running;
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.load() >= 6; }, 10000));

    QElapsedTimer quitting;
    quitting.start();
    EXPECT_TRUE(stopBackgroundWork(QDeadlineTimer(3000)));
    EXPECT_LT(quitting.elapsed(), 3000);

    const qsizetype called = fake->callCount(u"applyBatch"_qs);
    QTest::qWait(100); // a stopped run must not go on
    EXPECT_EQ(fake->callCount(u"applyBatch"_qs), called);
    EXPECT_LT(called, 150);

    const auto left = InboxResetJournal::load(path(), FileSystem::real());
    ASSERT_TRUE(left.safe);
    ASSERT_GE(left.intents.size(), called - 1);
    ASSERT_LE(left.intents.size(), called);
    // Settled records are certain; at most the last one is still staged, and every one
    // becomes an item of the recovery receipt.
    for (qsizetype i = 0; i < left.intents.size(); ++i) {
        const InboxResetUndoItem item = InboxResetJournal::undoItem(left.intents[i]);
        EXPECT_EQ(item.originalMessage, plan[i].message);
        if (i + 1 < left.intents.size()) {
            EXPECT_FALSE(item.outcomeUncertain) << i;
        }
    }
}

} // namespace
