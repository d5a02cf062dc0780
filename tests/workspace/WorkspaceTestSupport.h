#pragma once

// What the workspace tests share: a follow-up store and an activity history in a temporary
// folder, a fake clock, a notification centre of their own, an indicator the test sets and a
// host that records what the workspace asks of the application.

#include "FollowUpFixtures.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include "followups/FollowUpMetadataSource.h"
#include "followups/FollowUpStore.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "records/ActivityHistoryStore.h"
#include "workspace/WorkspaceHost.h"
#include "workspace/WorkspaceViewModel.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <atomic>
#include <memory>

namespace quorvane::test {

// The workspace never asks the mail program for replies.
class SilentMetadataSource final : public FollowUpMetadataSource {
public:
    QCoro::Task<QList<FollowUpMailMetadata>> recentSentMetadata(QStringList, int) override { co_return {}; }
    QCoro::Task<QList<FollowUpMailMetadata>> recentReceivedMetadata(QStringList, int) override { co_return {}; }
};

class RecordingWorkspaceHost final : public WorkspaceHost {
public:
    void showPanelWithCues() override { calls << QStringLiteral("panel"); }
    void useCue(const QString& text, bool persist, bool asReply) override
    {
        calls << QStringLiteral("cue %1 %2 %3").arg(text).arg(persist).arg(asReply);
    }
    void runTemplate(const QUuid& id) override { calls << QStringLiteral("template %1").arg(id.toString()); }
    void openInboxReset() override { calls << QStringLiteral("inboxReset"); }
    void startReindex() override { calls << QStringLiteral("reindex"); }
    void stopReindex() override { calls << QStringLiteral("reindexStop"); }
    QStringList calls;
};

// Installs a recording host for one scope.
struct ScopedWorkspaceHost {
    std::shared_ptr<RecordingWorkspaceHost> host = std::make_shared<RecordingWorkspaceHost>();
    ScopedWorkspaceHost() { WorkspaceHost::install(host); }
    ~ScopedWorkspaceHost() { WorkspaceHost::install(nullptr); }
};

// The journal's answer as the test sets it; read on a pool thread.
struct FakeIndicator {
    std::shared_ptr<std::atomic<int>> value = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);

    void set(InboxResetRecoveryIndicator indicator) { value->store(int(indicator)); }
    std::function<InboxResetRecoveryIndicator()> reader() const
    {
        return [value = value, reads = reads] {
            reads->fetch_add(1);
            return InboxResetRecoveryIndicator(value->load());
        };
    }
};

class WorkspaceFixture : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        installTranslations();
        followUps = std::make_unique<FollowUpStore>(temp.file(QStringLiteral("data/followups.json")),
                                                    std::make_shared<SilentMetadataSource>(), 300, false, nullptr);
        QCoro::waitFor(followUps->loaded());
        activity = std::make_unique<ActivityHistoryStore>(temp.file(QStringLiteral("data/activity.json")));
    }

    WorkspaceViewModel::Environment environment()
    {
        WorkspaceViewModel::Environment env;
        env.followUps = [store = followUps.get()] { return store; };
        env.recoveryIndicator = indicator.reader();
        env.activity = activity.get();
        env.clock = &clock;
        env.notifications = &centre;
        return env;
    }

    // Writes the follow-ups and opens the store over them.
    void reopenFollowUps(const QList<FollowUp>& items)
    {
        followUps.reset();
        temp.write(QStringLiteral("data/followups.json"), encodeFollowUps(items));
        followUps = std::make_unique<FollowUpStore>(temp.file(QStringLiteral("data/followups.json")),
                                                    std::make_shared<SilentMetadataSource>(), 300, false, nullptr);
        QCoro::waitFor(followUps->loaded());
    }
    FollowUpState stateOf(int n) const
    {
        for (const FollowUp& item : followUps->items()) {
            if (item.id == fixedID(n))
                return item.state;
        }
        return FollowUpState::dismissed;
    }

    FakeClock clock{at(1000)};
    NotificationCenter centre;
    FakeIndicator indicator;
    std::unique_ptr<FollowUpStore> followUps;
    std::unique_ptr<ActivityHistoryStore> activity;
};

} // namespace quorvane::test
