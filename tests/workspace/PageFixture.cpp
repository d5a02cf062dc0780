/*
 * Runs the page tests against stores whose files lie in a temporary folder, under a clock that
 * stands still until a test moves it. The constructor opens the stores without data; a test may
 * then reopen the follow-ups or the ledger with its own. The root model keeps plain references to
 * the stores, so it has to be built after the last reopening. It hands each page its model and
 * logs in one list what the Today page asks for.
 */
#include "PageFixture.h"

#include "followups/FollowUpFixtures.h"
#include "foundation/Localization.h"
#include "ui/TovrelDesign.h"

#include <nlohmann/json.hpp>

namespace quorvane::test {

FakeRootModel::FakeRootModel(FollowUpStore& followUps, ActivityHistoryStore& activity, TimeSavedLedger& ledger)
    : m_followUps(followUps)
    , m_activity(activity)
    , m_ledger(ledger)
{
}

TodayActions FakeRootModel::actions()
{
    // The order of the three is fixed by position: select, assistant, Inbox Reset. They capture
    // this root, so it must outlive any model that calls them.
    return {
        [this](const QString& destination) { calls << QStringLiteral("select:") + destination; },
        [this] { calls << QStringLiteral("assistant"); },
        [this] { calls << QStringLiteral("inboxReset"); },
    };
}

QObject* FakeRootModel::createTodayModel(QObject* page)
{
    today = new TodayViewModel(m_followUps, m_activity, m_ledger, actions(), page);
    return today;
}

QObject* FakeRootModel::createWaitingOnModel(QObject* page)
{
    waitingOn = new WaitingOnViewModel(m_followUps, m_activity, page);
    return waitingOn;
}

QQuickItem* findVisual(QQuickItem* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    // Goes depth first through visual children, because the items a view creates need not be
    // QObject children of it.
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findVisual(child, objectName))
            return found;
    return nullptr;
}

PageFixture::PageFixture()
    : clock(QDateTime(QDate(2026, 3, 12), QTime(9, 30), Qt::UTC))
{
    installTranslations();
    // The workspace registers the design module before it loads any page.
    registerDesignModule();
    openFollowUps({});
    activity = std::make_unique<ActivityHistoryStore>(dir.file(QStringLiteral("activity-history.json")));
    openLedger(0, 0);
}

PageFixture::~PageFixture() = default;

void PageFixture::openFollowUps(const QList<FollowUp>& items)
{
    // The old store goes before its file is rewritten, so nothing it does while closing can land
    // on the new content.
    followUps.reset();
    dir.write(QStringLiteral("followups.json"), encodeFollowUps(items));
    followUps = std::make_unique<FollowUpStore>(dir.file(QStringLiteral("followups.json")), source, 300, false, nullptr);
    QCoro::waitFor(followUps->loaded());
}

void PageFixture::openLedger(double totalSeconds, qint64 sessions)
{
    ledger.reset();
    TimeSavedLedger::Stored stored;
    stored.totalSavedSeconds = totalSeconds;
    stored.countedSessions = sessions;
    nlohmann::json j = stored;
    dir.write(QStringLiteral("timesaved.json"), QByteArray::fromStdString(j.dump()));
    ledger = std::make_unique<TimeSavedLedger>(dir.file(QStringLiteral("timesaved.json")));
}

QUuid PageFixture::addRecord(const QString& title, QuorvaneActivityStatus status, int minutesAgo,
                             QuorvaneActivityKind kind)
{
    // The store is given no time for a record, so the clock itself is moved: 190 minutes before
    // 09:30 is 06:20. Adding and finishing share that moment, and the clock is put back
    // afterwards.
    const QDateTime present = clock.now();
    clock.setNow(present.addSecs(-60LL * minutesAgo));
    const QUuid id = activity->add(kind, QuorvaneActivityOrigin::user, title);
    if (status != QuorvaneActivityStatus::working)
        activity->finish(id, status);
    clock.setNow(present);
    return id;
}

FollowUp PageFixture::followUp(int n, FollowUpState state, double dueInHours, const QString& subject,
                               const QString& recipient, double repliedDaysAgo, FollowUpTrackingMode mode) const
{
    const QString subj = subject.isEmpty() ? QStringLiteral("Q3 planning offsite") : subject;
    const QString to = recipient.isEmpty() ? QStringLiteral("ben.okafor@northwind.example") : recipient;
    std::optional<FollowUpPendingAnchor> anchor;
    std::optional<FollowUpSentMessageIdentity> sent;
    std::optional<FollowUpReplyReceipt> reply;
    // Mail details build up with the state: a pending item has an anchor, later states add the
    // sent message, and a replied one may add a receipt. A reminder-only item has none.
    if (mode == FollowUpTrackingMode::replyAware) {
        anchor = trackableAnchor();
        anchor->subject = subj;
        anchor->recipientAddresses = {to};
        if (state != FollowUpState::pending) {
            sent = sentIdentity();
            sent->rfcMessageID = QStringLiteral("reply.%1@northwind.example").arg(n);
            sent->subject = QStringLiteral("Re: ") + subj;
            sent->recipientAddresses = {to};
        }
        if (state == FollowUpState::replied && repliedDaysAgo >= 0) {
            reply = receipt();
            reply->rfcMessageID = QStringLiteral("answer.%1@northwind.example").arg(n);
            reply->senderAddress = to;
            reply->receivedAt = clock.now().addSecs(qint64(-repliedDaysAgo * 86400));
        }
    }
    // Negative hours lie in the past: -3 at 09:30 gives 06:30 the same day.
    const QDateTime due = clock.now().addSecs(qint64(dueInHours * 3600));
    return FollowUp(fixedID(n), subj, to, due, clock.now().addDays(-3), state, mode, anchor, sent, reply);
}

} // namespace quorvane::test
