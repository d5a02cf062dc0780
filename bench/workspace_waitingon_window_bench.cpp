// The longest stall of the main thread while the Waiting-on page's check for replies waits
// 2 seconds for the mail program: the page is on screen with 200 follow-ups, the fake
// source answers after 2 s with 30 received messages per account, of which 20 answer
// tracked follow-ups; the store reconciles and the list follows. A timer on the main thread
// ticks every 2 ms and the longest gap between its ticks is the stall (see MainThreadStalls.h).
// For comparison, the same stretch with nothing asked.
#include "MainThreadStalls.h"

#include <benchmark/benchmark.h>

#include "followups/FollowUpFixtures.h"
#include "followups/FollowUpStore.h"
#include "foundation/Localization.h"
#include "records/ActivityHistoryStore.h"
#include "support/TempDir.h"
#include "ui/TovrelDesign.h"
#include "workspace/WaitingOnViewModel.h"

#include <QCoro/QCoroTimer>
#include <QQuickView>
#include <QSignalSpy>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

// The check below that the page really waited depends on this delay.
constexpr auto sourceDelay = 2s;
constexpr int followUpCount = 200;
// Serves both as the number of matching replies put into the inbox and as the count the page must
// report.
constexpr int answered = 20;

// Follow-ups and replies pick from these three arrays by the same number n, so a reply agrees with
// its follow-up in account, person and topic.
const QString accounts[] = {QStringLiteral("ACC-NORTHWIND"), QStringLiteral("ACC-CONTOSO")};
const QString people[] = {QStringLiteral("ben.okafor@northwind.example"), QStringLiteral("dana.whitfield@contoso.example"),
                          QStringLiteral("li.wei@fabrikam.example"), QStringLiteral("maria.garcia@tailspin.example")};
const QString topics[] = {QStringLiteral("Q3 planning offsite"), QStringLiteral("Contract renewal for 2027"),
                          QStringLiteral("Invoice 4471 overdue"), QStringLiteral("Design review notes"),
                          QStringLiteral("Hiring loop for the platform team")};

// The mail program, answering after a while without holding any thread.
class SlowSource final : public FollowUpMetadataSource {
public:
    QCoro::Task<QList<FollowUpMailMetadata>> recentSentMetadata(QStringList, int) override
    {
        // Answers at once with nothing, so the delay comes from the received mail alone.
        co_return QList<FollowUpMailMetadata>();
    }
    QCoro::Task<QList<FollowUpMailMetadata>> recentReceivedMetadata(QStringList, int) override
    {
        // Suspends the coroutine instead of blocking, so the event loop keeps running and a gap
        // between ticks comes from the page or the store, not from this wait.
        co_await QCoro::sleepFor(sourceDelay);
        QList<FollowUpMailMetadata> answer = received;
        co_return answer;
    }
    // Must be filled before the page asks; the answer is a copy, so the list remains for another
    // question.
    QList<FollowUpMailMetadata> received;
};

FollowUp trackedFollowUp(int n, const QDateTime& now)
{
    const QString& to = people[n % 4];
    FollowUpPendingAnchor anchor = test::trackableAnchor();
    anchor.accountID = accounts[n % 2];
    anchor.recipientAddresses = {to};
    anchor.subject = topics[n % 5];
    FollowUpSentMessageIdentity sent = test::sentIdentity();
    sent.accountID = accounts[n % 2];
    sent.rfcMessageID = QStringLiteral("reply.%1@me.example").arg(n);
    sent.recipientAddresses = {to};
    sent.subject = QStringLiteral("Re: ") + topics[n % 5];
    // Each third follow-up is due, 67 of the 200, and the other 133 are waiting, so the list has
    // both kinds to show.
    const FollowUpState state = n % 3 == 0 ? FollowUpState::due : FollowUpState::waiting;
    // The times are an hour apart around now: n = 0 lies 100 hours back, n = 100 is now, and n =
    // 199 is 99 hours ahead.
    return FollowUp(QUuid::createUuid(), topics[n % 5], to, now.addSecs(3600LL * (n - 100)), now.addDays(-4), state,
                    FollowUpTrackingMode::replyAware, anchor, sent);
}

QList<FollowUpMailMetadata> inboxAnswers(const QDateTime& now)
{
    QList<FollowUpMailMetadata> list;
    for (int m = 0; m < 60; ++m) {
        // The answers go to follow-ups 0, 7, 14 and so on to 133, all different and below 200. The
        // other messages get n from 1020 to 1059, which no follow-up has. Their senders and
        // subjects still occur among the tracked ones, so the expected count holds only if the
        // referenced id decides. Both ranges alternate between the accounts, giving each 10 + 20 =
        // 30 messages.
        const int n = m < answered ? m * 7 : 1000 + m; // the first 20 answer tracked follow-ups
        FollowUpMailMetadata md = test::metadata(QStringLiteral("<inbox.%1@example.org>").arg(m), 9000 + m,
                                                 now.addSecs(-60 * m), people[n % 4], {QStringLiteral("me@me.example")},
                                                 QStringLiteral("Re: ") + topics[n % 5],
                                                 QStringLiteral("References: <reply.%1@me.example>\n").arg(n),
                                                 accounts[n % 2]);
        md.mailboxName = QStringLiteral("INBOX");
        list << md;
    }
    return list;
}

// The workspace's root model as the page sees it.
class BenchRoot : public QObject {
    Q_OBJECT
public:
    BenchRoot(FollowUpStore& followUps, ActivityHistoryStore& activity) : m_followUps(followUps), m_activity(activity) {}
    Q_INVOKABLE QObject* createWaitingOnModel(QObject* page)
    {
        // The page calls this while it loads; keeping the pointer lets the benchmark start the
        // check and listen for its end.
        model = new WaitingOnViewModel(m_followUps, m_activity, page);
        return model;
    }
    // Stays null until the page asks for its model, which is how a page that failed to load is
    // noticed, and becomes null again if the model is destroyed.
    QPointer<WaitingOnViewModel> model;

private:
    FollowUpStore& m_followUps;
    ActivityHistoryStore& m_activity;
};

void manualCheckWhileTheSourceWaits(benchmark::State& state)
{
    installTranslations();
    registerDesignModule(); // as the workspace does before it loads a page
    test::TempDir dir;
    // One instant for the whole run, so follow-ups and replies keep the same distance in time in
    // each pass.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    LongestStalls stalls;
    qint64 newlyReplied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<FollowUp> items;
        for (int n = 0; n < followUpCount; ++n)
            items << trackedFollowUp(n, now);
        // Written anew for each pass, because a check turns follow-ups into replied ones and a
        // second check on the same list would not count them as new.
        dir.write(QStringLiteral("followups.json"), encodeFollowUps(items));
        auto source = std::make_shared<SlowSource>();
        source->received = inboxAnswers(now);
        // The store, the history and the root are declared before the view, so the page that uses
        // them is destroyed first.
        FollowUpStore store(dir.file(QStringLiteral("followups.json")), source, 300, false, nullptr);
        // The saved follow-ups must be in the store before the page opens, or the check could
        // start on an empty list.
        QCoro::waitFor(store.loaded());
        ActivityHistoryStore activity(dir.file(QStringLiteral("activity-history.json")));
        BenchRoot root(store, activity);
        QQuickView view;
        // Initial properties have to be set before the source, since setting the source creates
        // the page.
        view.setInitialProperties({{QStringLiteral("rootModel"), QVariant::fromValue<QObject*>(&root)}});
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvane/Workspace/WaitingOnPage.qml")));
        view.resize(980, 720);
        view.show();
        if (!root.model) {
            state.SkipWithError("the page did not load");
            return;
        }
        // Gives the page time for its first layout and drawing, so that work does not count as a
        // stall of the check.
        test::runEventLoopFor(100ms);
        // Connected before the check starts, so its finish signal cannot be missed.
        QSignalSpy finished(root.model.data(), &WaitingOnViewModel::checkFinished);
        state.ResumeTiming();

        test::MainThreadProbe probe;
        QElapsedTimer waited;
        waited.start();
        root.model->refresh();
        // A check that ends early did not wait for the source and would measure nothing useful.
        // The limit of 1,900 ms leaves 100 ms of slack below the 2 s delay for timer inaccuracy.
        if (!test::runEventLoopUntil([&] { return finished.size() == 1; }, 10s) || waited.elapsed() < 1900) {
            state.SkipWithError("the check did not wait for the source");
            return;
        }
        test::runEventLoopFor(50ms); // the list redraws after the answer
        stalls.add(probe);
        // The signal's second argument carries the number of newly replied follow-ups.
        newlyReplied = finished.first().at(1).toInt();
        if (newlyReplied != answered) {
            state.SkipWithError("the check did not find the answers");
            return;
        }
    }
    stalls.reportAgainstOneFrame(state);
    state.counters["newly_replied"] = double(newlyReplied);
}

void nothingAsked(benchmark::State& state)
{
    // Idles as long as the source waits, so both runs give the timer about the same number of
    // chances to be late.
    idleMainThreadFor(state, sourceDelay);
}

} // namespace

// Real time is used because the pass is mostly waiting, which processor time would not show; three
// passes already take over six seconds.
BENCHMARK(manualCheckWhileTheSourceWaits)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(nothingAsked)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

#include "workspace_waitingon_window_bench.moc"
