#pragma once

// What the page tests share: the stores on a temporary folder under a fake clock, builders of
// follow-ups and activity records with realistic mail, and a stand-in for the workspace's
// root model that hands the pages their models and records what they ask of it.

#include "FakeClock.h"
#include "TempDir.h"
#include "followups/FollowUpStore.h"
#include "followups/FollowUpStoreFakes.h"
#include "records/ActivityHistoryStore.h"
#include "records/TimeSavedLedger.h"
#include "workspace/TodayViewModel.h"
#include "workspace/WaitingOnViewModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace quorvane::test {

// The workspace's root model as the pages see it: the two factories, and the select action,
// the assistant and Inbox Reset recorded.
class FakeRootModel : public QObject {
    Q_OBJECT

public:
    FakeRootModel(FollowUpStore& followUps, ActivityHistoryStore& activity, TimeSavedLedger& ledger);

    Q_INVOKABLE QObject* createTodayModel(QObject* page);
    Q_INVOKABLE QObject* createWaitingOnModel(QObject* page);

    TodayActions actions();

    QStringList calls; // "select:<destination>", "assistant", "inboxReset"
    QPointer<TodayViewModel> today;
    QPointer<WaitingOnViewModel> waitingOn;

private:
    FollowUpStore& m_followUps;
    ActivityHistoryStore& m_activity;
    TimeSavedLedger& m_ledger;
};

// The first item named `objectName` in the visual tree under `root`, delegates included.
QQuickItem* findVisual(QQuickItem* root, const QString& objectName);

class PageFixture : public ::testing::Test {
protected:
    PageFixture();
    ~PageFixture() override;

    // A new follow-up store over `items` (written to its file first).
    void openFollowUps(const QList<FollowUp>& items);
    // A ledger whose file holds the total and the count.
    void openLedger(double totalSeconds, qint64 sessions);
    // A record added `minutesAgo` before now and finished with `status` (working stays open).
    QUuid addRecord(const QString& title, QuorvaneActivityStatus status, int minutesAgo,
                    QuorvaneActivityKind kind = QuorvaneActivityKind::compose);

    QDateTime now() const { return clock.now(); }
    // A follow-up due `dueInHours` from now, in `state`; replied ones carry a receipt
    // `repliedDaysAgo` old unless that is negative.
    FollowUp followUp(int n, FollowUpState state, double dueInHours, const QString& subject = {},
                      const QString& recipient = {}, double repliedDaysAgo = 1,
                      FollowUpTrackingMode mode = FollowUpTrackingMode::replyAware) const;

    FakeClock clock;
    FakeSleeper sleeper{clock};
    ScopedDefaultTime time{clock, sleeper};
    TempDir dir;
    std::shared_ptr<FakeMetadataSource> source = std::make_shared<FakeMetadataSource>();
    std::unique_ptr<FollowUpStore> followUps;
    std::unique_ptr<ActivityHistoryStore> activity;
    std::unique_ptr<TimeSavedLedger> ledger;
};

} // namespace quorvane::test
