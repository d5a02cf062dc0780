// One reconciliation as the store runs it on the main thread: 100 reply-aware follow-ups over
// 5 accounts, the candidate lists at their caps (20 sent and 60 received messages per
// account), 4 KB header blocks, and about a tenth of the candidates passing the cheap tests.
#include "followups/FollowUpReconciler.h"
#include "foundation/Json.h"
#include "mail/FollowUpIdentity.h"

#include <benchmark/benchmark.h>

using namespace quorvane;

namespace {

// Builds one set of follow-ups and mail from shared indexes, so the outcome of matching them is
// known before anything is timed. Account, peer address, subject and message IDs are all formed
// from the same account and follow-up numbers, which ties a follow-up to its sent reply and to the
// answers received. The first benchmark passes these lists to the reconciler and counts the
// resulting states; the second times the extraction of thread IDs from one header block. Both
// check their result, so a change to the generated texts can fail a run.
constexpr int kAccounts = 5;
constexpr int kFollowUpsPerAccount = 20;
constexpr int kSentPerAccount = 20;
constexpr int kReceivedPerAccount = 60;

// Padding stops at the first whole line that reaches 4096 characters, so a block may run slightly
// over. The last reference becomes In-Reply-To. An empty list leaves out both lines, which also
// keeps last() from being called on an empty list.
QString headerBlock(const QString& messageID, const QStringList& refs)
{
    QString h = QStringLiteral("Return-Path: <x@example.org>\nMessage-ID: <%1>\n").arg(messageID);
    if (!refs.isEmpty())
        h += QStringLiteral("In-Reply-To: <%1>\nReferences: <%2>\n").arg(refs.last(), refs.join(QStringLiteral("> <")));
    int n = 0;
    while (h.size() < 4096) {
        // The first arg fills all three %1 markers and the second fills %2; the remainder keeps
        // the last address number between 0 and 249.
        h += QStringLiteral("Received: from relay%1.example.org (relay%1.example.org [192.0.2.%2])\n\tby mx.example.org "
                            "with ESMTPS id %1abcdef; Mon, 12 May 2025 09:14:00 +0200\n")
                 .arg(n)
                 .arg(n % 250);
        ++n;
    }
    return h;
}

struct World {
    QList<FollowUp> followUps;
    QList<FollowUpMailMetadata> sent;
    QList<FollowUpMailMetadata> received;
    QDateTime now;
};

World makeWorld()
{
    World w;
    const QDateTime created = dateFromJson(770000000);
    // Leaves room for the messages below: matching replies are dated 60 seconds after creation and
    // received mail 300 seconds after, both before this moment.
    w.now = created.addSecs(600);
    for (int a = 0; a < kAccounts; ++a) {
        const QString account = QStringLiteral("ACC-%1").arg(a);
        for (int f = 0; f < kFollowUpsPerAccount; ++f) {
            const QString peer = QStringLiteral("peer%1.%2@example.org").arg(a).arg(f);
            const QString original = QStringLiteral("orig-%1-%2@example.org").arg(a).arg(f);
            FollowUpPendingAnchor anchor;
            anchor.accountID = account;
            anchor.recipientAddresses = {peer};
            anchor.subject = QStringLiteral("Project %1 question %2").arg(a).arg(f);
            anchor.createdAt = created;
            // The same ID text is built again for the reference lists of the sent and received
            // messages; the spellings must stay equal or nothing belongs to this thread.
            anchor.threadMessageIDs = {original};
            w.followUps.append(FollowUp(QUuid::createUuid(), anchor.subject, peer, created.addDays(2), created,
                                        FollowUpState::pending, FollowUpTrackingMode::replyAware, anchor));
        }
        // Sent: every other candidate of the first kind passes the cheap tests for one
        // follow-up; the rest differ in subject or time.
        for (int s = 0; s < kSentPerAccount; ++s) {
            const int f = s;
            const QString reply = QStringLiteral("reply-%1-%2@me.example").arg(a).arg(s);
            // True for s = 0 and s = 10, so two per account. The other 18 have a foreign subject
            // and a date two hours before the follow-up was created, although their recipient and
            // references still fit.
            const bool matching = s % 10 == 0;
            FollowUpMailMetadata m;
            m.rfcMessageID = reply;
            m.libraryID = 1000 + s;
            m.accountID = account;
            m.accountName = QStringLiteral("Account %1").arg(a);
            m.mailboxName = QStringLiteral("Sent");
            m.subject = matching ? QStringLiteral("Re: Project %1 question %2").arg(a).arg(f)
                                 : QStringLiteral("Re: Something else %1").arg(s);
            m.sender = QStringLiteral("Me <me@me.example>");
            m.recipientAddresses = {QStringLiteral("peer%1.%2@example.org").arg(a).arg(f)};
            m.date = created.addSecs(matching ? 60 : -7200);
            m.headers = headerBlock(reply, {QStringLiteral("orig-%1-%2@example.org").arg(a).arg(f)});
            w.sent.append(m);
        }
        for (int r = 0; r < kReceivedPerAccount; ++r) {
            const int f = r % kFollowUpsPerAccount;
            // Holds for r = 0, 10, 20, 30, 40 and 50, which map to follow-ups 0, 10, 0, 10, 0 and
            // 10: the same two that have a matching sent reply, with three answers each. The other
            // messages differ in their sender only, since subject and references fit as well.
            const bool answering = r % 10 == 0;
            const QString id = QStringLiteral("in-%1-%2@example.org").arg(a).arg(r);
            FollowUpMailMetadata m;
            m.rfcMessageID = id;
            m.libraryID = 5000 + r;
            m.accountID = account;
            m.accountName = QStringLiteral("Account %1").arg(a);
            m.mailboxName = r < 30 ? QStringLiteral("INBOX") : QStringLiteral("Archive");
            m.subject = QStringLiteral("Re: Project %1 question %2").arg(a).arg(f);
            m.sender = answering ? QStringLiteral("Peer <peer%1.%2@example.org>").arg(a).arg(f)
                                 : QStringLiteral("News <news%1@list.example>").arg(r);
            m.recipientAddresses = {QStringLiteral("me@me.example")};
            m.date = created.addSecs(300);
            m.headers = headerBlock(id, {QStringLiteral("orig-%1-%2@example.org").arg(a).arg(f),
                                         QStringLiteral("reply-%1-%2@me.example").arg(a).arg(f)});
            w.received.append(m);
        }
    }
    return w;
}

void BM_ReconcileHundredFollowUps(benchmark::State& state)
{
    const World w = makeWorld();
    int replied = 0;
    int waiting = 0;
    for (auto _ : state) {
        const QList<FollowUp> out = FollowUpReconciler::reconcile(w.followUps, w.sent, w.received, w.now, true);
        // Counts start again in each pass, so the check after the loop sees the last pass alone
        // rather than a sum.
        replied = waiting = 0;
        for (const FollowUp& f : out) {
            replied += f.state == FollowUpState::replied;
            waiting += f.state == FollowUpState::waiting;
        }
        benchmark::DoNotOptimize(out);
    }
    // Two matching replies per account, each answered: 10 replied, the rest pending.
    if (replied != 10 || waiting != 0)
        state.SkipWithError("unexpected reconciliation");
    state.counters["replied"] = replied;
}
BENCHMARK(BM_ReconcileHundredFollowUps)->Unit(benchmark::kMillisecond);

void BM_ThreadMessageIDsOf4KBHeaders(benchmark::State& state)
{
    const QString headers = headerBlock(QStringLiteral("x@example.org"),
                                        {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")});
    for (auto _ : state) {
        const QStringList ids = FollowUpIdentity::threadMessageIDs(headers);
        // The block names b twice, in In-Reply-To and in References, and has x as its own
        // Message-ID. Two IDs are therefore right only if b is counted once and x is left out.
        if (ids.size() != 2)
            state.SkipWithError("wrong ids");
        benchmark::DoNotOptimize(ids);
    }
}
BENCHMARK(BM_ThreadMessageIDsOf4KBHeaders)->Unit(benchmark::kMicrosecond);

} // namespace
