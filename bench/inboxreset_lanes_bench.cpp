// Classifying a full scan (150 messages) with memoised sender keys against the rule that
// derives every count afresh, proposals over 500 remembered choices, and one store look-up.

#include "inboxreset/InboxResetPlan.h"
#include "platform/DefaultsStore.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

using namespace quorvane;

namespace {

// The same synthetic inbox feeds four measurements: lanes from a plan that keeps its sender keys,
// lanes with each key derived afresh, accepting a snapshot against many remembered choices, and
// the bare store look-up. The first two count the same lanes and make the same sum check, so their
// times can be compared. All ages are taken from this fixed moment, which keeps the lanes from
// changing with the calendar.
const QDateTime now = QDateTime(QDate(2026, 6, 30), QTime(12, 0), Qt::UTC);

// 150 messages from 60 senders, a third of them bulk mailers, a mix of ages and states.
QList<InboxResetMessage> inbox(bool allRead = false)
{
    QList<InboxResetMessage> messages;
    for (int i = 0; i < 150; ++i) {
        InboxResetMessage m;
        m.accountID = QStringLiteral("ACC");
        m.mailboxName = QStringLiteral("INBOX");
        m.libraryID = i;
        m.rfcMessageID = QStringLiteral("<m%1@example.org>").arg(i);
        // The first 60 messages come from 60 different senders, in order. rememberFiveHundred
        // relies on this when it takes message i for sender i.
        const int sender = i % 60;
        const bool bulk = sender % 3 == 0;
        m.senderAddress = bulk ? QStringLiteral("news%1@updates.shop.example").arg(sender)
                               : QStringLiteral("person%1@example.org").arg(sender);
        m.sender = (bulk ? QStringLiteral("Shop %1 Newsletter <") : QStringLiteral("Person %1 <")).arg(sender) +
                   m.senderAddress + QLatin1Char('>');
        // Messages 0, 7, 14 and so on up to 147 get a receipt subject, 22 in all.
        m.subject = i % 7 == 0 ? QStringLiteral("Your receipt #%1").arg(i) : QStringLiteral("About the plan %1").arg(i);
        m.dateSent = now.addDays(-(i % 70));
        // Without allRead every fourth message is unread, 38 of the 150.
        m.isRead = allRead || i % 4 != 0;
        m.isFlagged = i % 31 == 0;
        messages.append(m);
    }
    return messages;
}

InboxResetSnapshot snapshot(bool allRead = false)
{
    return {QUuid::createUuid(), now, QStringLiteral("Inbox"), inbox(allRead), false, 0};
}

void rememberFiveHundred(InboxResetSenderChoiceStore& store)
{
    for (int i = 0; i < 500; ++i) {
        // The first 60 addresses follow the same pattern as inbox(), so those choices match
        // scanned senders. The other 440 match none and are there to give the store its size.
        const auto address = i < 60 ? (i % 3 == 0 ? QStringLiteral("news%1@updates.shop.example").arg(i)
                                                  : QStringLiteral("person%1@example.org").arg(i))
                                    : QStringLiteral("other%1@example.net").arg(i);
        // Builds a whole message so that the key comes from the same senderKey() the lanes use. A
        // key put together by hand might not match at look-up.
        const InboxResetMessage probe = [&] {
            InboxResetMessage m = inbox().at(i % 60);
            m.senderAddress = address;
            m.sender = i < 60 ? m.sender : address;
            return m;
        }();
        // Each choice is one second older than the one before, so no two share a time. The last, i
        // = 499, lies 8 minutes 19 seconds before now.
        store.remember(InboxResetAction::archive, InboxResetLanes::senderKey(probe), now.addSecs(-i));
    }
}

void BM_ClassifyAndCountMemoised(benchmark::State& state)
{
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store(defaults);
    InboxResetPlan plan(QTimeZone::utc());
    // Done once outside the loop, so the passes time classifying and counting, not the reading of
    // the snapshot.
    plan.acceptSnapshot(snapshot(), store, now);
    const auto messages = plan.messages();
    for (auto _ : state) {
        qsizetype clear = 0;
        for (const auto& m : messages)
            clear += plan.classification(m, now).lane == InboxResetLane::clear;
        // The lanes must add up to the whole list, and the clear lane counted message by message
        // must agree with the plan's own count.
        const qsizetype total =
            plan.count(InboxResetLane::act) + plan.count(InboxResetLane::review) + plan.count(InboxResetLane::clear);
        if (total != messages.size() || clear != plan.count(InboxResetLane::clear))
            throw std::logic_error("lanes do not add up");
        benchmark::DoNotOptimize(clear);
    }
}
BENCHMARK(BM_ClassifyAndCountMemoised)->Unit(benchmark::kMicrosecond);

// The rule as first written: each classification derives every snapshot key again.
void BM_ClassifyAndCountUncached(benchmark::State& state)
{
    const auto messages = inbox();
    // One call derives 151 keys, its own and one for each message, and n includes the message
    // itself. A pass makes 150 calls for the clear count and 450 for the three lanes, so 600 calls
    // and 90,600 keys.
    const auto classifyOne = [&](const InboxResetMessage& m) {
        const auto key = InboxResetLanes::senderKey(m);
        qsizetype n = 0;
        for (const auto& o : messages)
            n += InboxResetLanes::senderKey(o) == key;
        return InboxResetLanes::classify(m, now, {}, n, QTimeZone::utc());
    };
    for (auto _ : state) {
        qsizetype clear = 0;
        for (const auto& m : messages)
            clear += classifyOne(m).lane == InboxResetLane::clear;
        qsizetype total = 0;
        for (const auto lane : allInboxResetLanes)
            for (const auto& m : messages)
                total += classifyOne(m).lane == lane;
        if (total != messages.size())
            throw std::logic_error("lanes do not add up");
        benchmark::DoNotOptimize(clear);
    }
}
BENCHMARK(BM_ClassifyAndCountUncached)->Unit(benchmark::kMicrosecond);

void BM_AcceptSnapshotWithFiveHundredChoices(benchmark::State& state)
{
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store(defaults);
    rememberFiveHundred(store);
    InboxResetPlan plan(QTimeZone::utc());
    const auto scan = snapshot(true);
    for (auto _ : state) {
        // Empties the plan so that each pass accepts the scan from the same start. Its cost is
        // part of the measured time.
        plan.clear();
        plan.acceptSnapshot(scan, store, now);
        // An empty selection would mean that no remembered choice matched, and the pass would have
        // timed accepting a scan without proposals.
        if (plan.automaticSelectionIDs().isEmpty())
            throw std::logic_error("no proposal");
    }
}
BENCHMARK(BM_AcceptSnapshotWithFiveHundredChoices)->Unit(benchmark::kMicrosecond);

void BM_StoreLookUpOverFiveHundred(benchmark::State& state)
{
    DefaultsStore defaults;
    InboxResetSenderChoiceStore store(defaults);
    rememberFiveHundred(store);
    const auto messages = inbox();
    // The keys are derived before the loop, so the look-up is timed alone. There are 150 of them,
    // with repeats, for 60 senders.
    QList<InboxResetSenderKey> keys;
    for (const auto& m : messages)
        keys.append(InboxResetLanes::senderKey(m));
    for (auto _ : state) {
        const auto found = store.actions(keys, now);
        // One entry per distinct sender is expected, not one per key asked for, so 150 keys must
        // give 60.
        if (found.size() != 60)
            throw std::logic_error("look-up lost choices");
    }
}
BENCHMARK(BM_StoreLookUpOverFiveHundred)->Unit(benchmark::kMicrosecond);

} // namespace
