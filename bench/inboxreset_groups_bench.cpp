// The results screen's sender groups: the three lanes and the four filter counts over a full
// scan (150 messages from 60 senders) with the plan's memoised sender keys and lanes.

#include "inboxreset/InboxResetPlan.h"
#include "inboxreset/InboxResetSenderGroups.h"
#include "platform/DefaultsStore.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace quorvane;

namespace {

// A fixed snapshot is accepted into a plan once, and each pass then rebuilds the sender index,
// sorts the messages into lanes, groups them and counts the filters. The plan holds the sender
// keys and is read through keyOf, so the passes reuse its work and do not derive keys again. The
// time is fixed so that message ages, and with them the lanes, are the same on whatever day this
// runs.
const QDateTime now = QDateTime(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC);

InboxResetSnapshot snapshot()
{
    QList<InboxResetMessage> messages;
    for (int i = 0; i < 150; ++i) {
        InboxResetMessage m;
        m.accountID = QStringLiteral("ACC");
        m.accountName = QStringLiteral("Work");
        m.mailboxName = QStringLiteral("INBOX");
        m.libraryID = i;
        m.rfcMessageID = QStringLiteral("<m%1@example.org>").arg(i);
        // Senders 0 to 29 get three messages and 30 to 59 get two, which makes 150. Every third
        // sender is a bulk mailer: message 93 comes from sender 33 and so from news33.
        const int sender = i % 60;
        const bool bulk = sender % 3 == 0;
        m.senderAddress = bulk ? QStringLiteral("news%1@updates.shop.example").arg(sender)
                               : QStringLiteral("person%1@example.org").arg(sender);
        m.sender = (bulk ? QStringLiteral("Shop %1 Newsletter") : QStringLiteral("Person %1")).arg(sender);
        m.subject = QStringLiteral("About the plan %1").arg(i);
        m.dateSent = now.addDays(-(i % 70));
        m.isRead = i % 4 != 0;
        messages.append(m);
    }
    return {QUuid::createUuid(), now, QStringLiteral("Inbox"), messages, false, 0};
}

void BM_SenderGroupsForThreeLanesAndFourFilters(benchmark::State& state)
{
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store(defaults);
    InboxResetPlan plan(QTimeZone::utc());
    plan.acceptSnapshot(snapshot(), store, now);
    const QList<InboxResetMessage> messages = plan.messages();
    // Stages messages 0, 5, 10 and so on up to 145. These are the 30 that the check at the end of
    // each pass expects.
    for (qsizetype i = 0; i < messages.size(); i += 5)
        plan.setAction(InboxResetAction::archive, messages[i]);
    const InboxResetSenderKeyOf keyOf = [&plan](const InboxResetMessage& m) { return plan.senderKey(m); };
    for (auto _ : state) {
        // Once per evaluation, as a screen without its own cache would do.
        const InboxResetSenders senders(messages, keyOf);
        qsizetype grouped = 0;
        for (const InboxResetLane lane : allInboxResetLanes) {
            // Holds positions in messages, not copies. The index was built over the same list, so
            // the positions mean the same to both.
            QList<qsizetype> shown;
            for (qsizetype i = 0; i < messages.size(); ++i)
                if (plan.classification(messages[i], now).lane == lane)
                    shown.append(i);
            const auto groups = senders.groups(lane, shown);
            for (const auto& g : groups)
                grouped += g.messages.size();
        }
        // The filter bar's four counts.
        qsizetype staged = 0, kept = 0, unreviewed = 0;
        for (const auto& m : messages) {
            const InboxResetAction action = plan.action(m);
            // The comparison adds 1 or 0.
            staged += action != InboxResetAction::keep;
            kept += plan.reviewedKeepIDs().contains(m.id());
            unreviewed += action == InboxResetAction::keep && !plan.reviewedKeepIDs().contains(m.id());
        }
        // A message belongs to one lane, so the groups of all lanes together must hold each
        // message once. The three counts must also split the list: a message both staged and
        // reviewed as kept would be counted twice and break the sum.
        if (grouped != messages.size() || staged != 30 || staged + kept + unreviewed != messages.size())
            throw std::logic_error("groups or counts do not add up");
        benchmark::DoNotOptimize(grouped);
    }
}
BENCHMARK(BM_SenderGroupsForThreeLanesAndFourFilters)->Unit(benchmark::kMicrosecond);

} // namespace
