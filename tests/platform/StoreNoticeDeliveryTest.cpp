// What the stores set aside reaches the user as one notification per batch, shown from the
// main thread's queue, never dropped and never repeated.
#include "platform/notifier/StoreNoticeDelivery.h"

#include "foundation/Localization.h"
#include "foundation/StoreNotices.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

class StoreNoticeDeliveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installTranslations();
        StoreNotices::take();
    }
    // Runs what was queued for the main thread, as its event loop would.
    void runQueued()
    {
        std::vector<std::function<void()>> steps;
        {
            std::lock_guard guard(lock);
            steps.swap(queued);
        }
        for (auto& step : steps)
            step();
    }
    std::function<void(std::function<void()>)> post()
    {
        return [this](std::function<void()> step) {
            std::lock_guard guard(lock);
            queued.push_back(std::move(step));
        };
    }

    std::mutex lock;
    std::vector<std::function<void()>> queued;
    RecordingNotifier notifier;
};

TEST_F(StoreNoticeDeliveryTest, OneNotificationNamesEverySetAsideFile)
{
    const StoreNotice settings{QStringLiteral("/d/defaults.json"), QStringLiteral("/d/defaults.unreadable-A.json")};
    const StoreNotice meta{QStringLiteral("/d/meta.json"), std::nullopt};
    const StoreNotice later{QStringLiteral("/d/timesaved.json"), QStringLiteral("/d/timesaved.unreadable-B.json")};

    // Recorded before the application is ready to show anything.
    StoreNotices::record(settings);
    StoreNoticeDelivery delivery(notifier, post());
    // And from a loading thread meanwhile.
    std::thread([&] { StoreNotices::record(meta); }).join();
    EXPECT_TRUE(notifier.delivered().isEmpty()) << "only from the main thread's queue";

    runQueued();
    runQueued();
    const QList<StoreNotice> both = {settings, meta};
    ASSERT_EQ(notifier.delivered(),
              (QList<RecordingNotifier::Delivered>{{StoreNotices::title(both), StoreNotices::body(both)}}));
    EXPECT_TRUE(notifier.delivered().first().body.contains(QStringLiteral("/d/defaults.unreadable-A.json")));

    // A store set aside later gets a notification of its own.
    StoreNotices::record(later);
    runQueued();
    ASSERT_EQ(notifier.delivered().size(), 2);
    EXPECT_EQ(notifier.delivered().last().body, StoreNotices::body({later}));
}

} // namespace
} // namespace quorvane
