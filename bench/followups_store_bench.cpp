// The follow-up store's reply check at full size: the mail program's answer for five
// accounts at the store's caps (20 sent, 2 x 30 received per account) with 8 KB header
// blocks, about 3 MB, parsed on a worker; a forced check of 100 reply-aware follow-ups
// against a source that returns it, with the main thread probed; and the save's write with
// its fsync, which runs on the store's own queue.
#include "followups/FollowUpStore.h"
#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "mail/FollowUpMetadata.h"
#include "support/MainThreadProbe.h"
#include "MainThreadStalls.h"

#include <QCoro/QCoroFuture>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <benchmark/benchmark.h>

using namespace quorvane;
using namespace std::chrono_literals;

namespace {

// Measures the parse, the refresh and the save separately over the same generated data. The answer
// text is built once and kept; the parse benchmark reads it directly, while the refresh reaches it
// through a metadata source that the store awaits. Follow-ups and mail records share account
// names, subjects, peers and message IDs, so each refresh must end with two replied follow-ups per
// account. The refresh depends on a running event loop, both for loading and for resuming the
// awaited work.
constexpr int kAccounts = 5;

// Expects refs with their angle brackets already in place, unlike id, which gets them here. The
// length is counted in characters and ends on a whole line, so it can pass 8192.
QString headers(const QString& id, const QString& refs)
{
    QString h = QStringLiteral("Message-ID: <%1>\nReferences: %2\n").arg(id, refs);
    int n = 0;
    while (h.size() < 8192) {
        h += QStringLiteral("Received: from relay%1.example.org (relay%1.example.org [192.0.2.%2]) by mx.example.org; "
                            "Mon, 12 May 2025 09:14:00 +0200\n")
                 .arg(n)
                 .arg(n % 250);
        ++n;
    }
    return h;
}

// Fields are identified by position alone, so their order must agree with what the parser expects.
// The recipient is closed by an address separator even though there is just one, and the record by
// a record separator. The date is spread over six fields: minute 7 gives 2025, 5, 12, 9, 7, 0.
QString record(const QString& account, const QString& mailbox, int library, int minute, const QString& id,
               const QString& subject, const QString& sender, const QString& recipient, const QString& refs)
{
    const QString F = MailBridge::followUpFieldSeparator;
    const QStringList fields{id, QString::number(library), account, QStringLiteral("Account"), mailbox,
                             subject, sender, recipient + MailBridge::followUpAddressSeparator,
                             QStringLiteral("2025"), QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("9"),
                             QString::number(minute), QStringLiteral("0"), headers(id, refs)};
    return fields.join(F) + MailBridge::followUpRecordSeparator;
}

struct Answers {
    QString sent;
    QString received;
};

// Every account: 20 follow-ups, 20 sent messages (each the reply of one) and 60 received
// (a tenth of them answers).
const Answers& answers()
{
    // Initialisation of a local static runs once even if pool threads arrive together, and the
    // text is constant afterwards, so parses on several threads can share it without a lock.
    static const Answers a = [] {
        Answers out;
        for (int acc = 0; acc < kAccounts; ++acc) {
            const QString account = QStringLiteral("ACC-%1").arg(acc);
            for (int i = 0; i < 20; ++i)
                out.sent += record(account, QStringLiteral("Sent"), 1000 + i, i, QStringLiteral("reply-%1-%2@me").arg(acc).arg(i),
                                   QStringLiteral("Re: Question %1").arg(i), QStringLiteral("me@me"),
                                   QStringLiteral("peer%1@x.org").arg(i), QStringLiteral("<orig-%1-%2@x>").arg(acc).arg(i));
            for (int r = 0; r < 60; ++r) {
                const int i = r % 20;
                out.received += record(account, r < 30 ? QStringLiteral("INBOX") : QStringLiteral("Archive"), 5000 + r, 30,
                                       QStringLiteral("in-%1-%2@x").arg(acc).arg(r), QStringLiteral("Re: Question %1").arg(i),
                                       r % 10 == 0 ? QStringLiteral("peer%1@x.org").arg(i) : QStringLiteral("news@list"),
                                       QStringLiteral("me@me"),
                                       QStringLiteral("<orig-%1-%2@x> <reply-%1-%2@me>").arg(acc).arg(i));
            }
        }
        return out;
    }();
    return a;
}

QList<FollowUpMailMetadata> parsed(const QString& answer)
{
    return FollowUpMailBridgeParser::parse(answer, MailBridge::followUpFieldSeparator,
                                           MailBridge::followUpRecordSeparator, MailBridge::followUpAddressSeparator);
}

// Answers as the real fetch does: the text parsed on a pool thread.
class PreparedSource final : public FollowUpMetadataSource {
public:
    QCoro::Task<QList<FollowUpMailMetadata>> recentSentMetadata(QStringList, int) override
    {
        // Both arguments are ignored: the full answer is parsed whatever accounts or limit are
        // asked for. Awaiting the future suspends this coroutine without blocking its thread, and
        // the event loop resumes it when the pool thread has finished.
        QFuture<QList<FollowUpMailMetadata>> parsing = QtConcurrent::run([] { return parsed(answers().sent); });
        QList<FollowUpMailMetadata> records = co_await parsing;
        co_return records;
    }
    QCoro::Task<QList<FollowUpMailMetadata>> recentReceivedMetadata(QStringList, int) override
    {
        QFuture<QList<FollowUpMailMetadata>> parsing = QtConcurrent::run([] { return parsed(answers().received); });
        QList<FollowUpMailMetadata> records = co_await parsing;
        co_return records;
    }
};

QList<FollowUp> hundredFollowUps()
{
    QList<FollowUp> items;
    // Nine o'clock local time, converted to UTC; the refresh benchmark builds its noon the same
    // way, so the check is made three hours after creation in whatever time zone the machine uses.
    const QDateTime created = QDateTime(QDate(2025, 5, 12), QTime(9, 0)).toUTC();
    for (int acc = 0; acc < kAccounts; ++acc)
        for (int i = 0; i < 20; ++i) {
            FollowUpPendingAnchor anchor;
            anchor.accountID = QStringLiteral("ACC-%1").arg(acc);
            anchor.recipientAddresses = {QStringLiteral("peer%1@x.org").arg(i)};
            anchor.subject = QStringLiteral("Question %1").arg(i);
            anchor.createdAt = created;
            anchor.threadMessageIDs = {QStringLiteral("orig-%1-%2@x").arg(acc).arg(i)};
            items.append(FollowUp(QUuid::createUuid(), anchor.subject, anchor.recipientAddresses.first(),
                                  created.addDays(2), created, FollowUpState::pending, FollowUpTrackingMode::replyAware,
                                  anchor));
        }
    return items;
}

void BM_ParseFullAnswerOnAWorker(benchmark::State& state)
{
    // Fetched before the loop so that building the text is not part of the timing.
    const Answers& a = answers();
    qsizetype records = 0;
    for (auto _ : state)
        records = parsed(a.sent).size() + parsed(a.received).size();
    // Each account contributes 20 sent and 60 received records, 400 in total.
    if (records != kAccounts * 80)
        state.SkipWithError("records lost");
    // QString holds two bytes per character, hence the doubling.
    state.counters["answer_MB"] = double((a.sent.size() + a.received.size()) * 2) / 1e6;
}
BENCHMARK(BM_ParseFullAnswerOnAWorker)->Unit(benchmark::kMillisecond);

void BM_ForcedRefreshOfHundredFollowUps(benchmark::State& state)
{
    LongestStalls stalls;
    const QDateTime now = QDateTime(QDate(2025, 5, 12), QTime(12, 0)).toUTC();
    int replied = 0;
    for (auto _ : state) {
        // Declared before the store, so it is destroyed after it and the folder outlasts the
        // object that uses it. A new file in each pass also makes every follow-up pending again.
        QTemporaryDir dir;
        writeFileAtomically(dir.filePath(QStringLiteral("followups.json")), encodeFollowUps(hundredFollowUps()));
        FollowUpStore store(dir.filePath(QStringLiteral("followups.json")), std::make_shared<PreparedSource>(), 300,
                            false, nullptr);
        test::runEventLoopUntil([&] { return store.isLoaded(); }, 5s);
        // Created only once loading is over, so the stalls it sees belong to the refresh and the
        // flush.
        test::MainThreadProbe probe;
        bool done = false;
        // The lambda captures nothing because the closure is a temporary that is gone at the end
        // of this statement, while the coroutine may still be suspended. Parameters live in the
        // coroutine frame instead; store and done are references to locals of this pass. The
        // returned task is dropped, so done is the only sign of completion, set after both the
        // check and the flush.
        [](FollowUpStore& store, QDateTime now, bool& done) -> QCoro::Task<> {
            QCoro::Task<bool> checking = store.refreshReplyStates(now, true);
            co_await std::move(checking);
            QCoro::Task<bool> flushing = store.flushed();
            co_await std::move(flushing);
            done = true;
        }(store, now, done);
        test::runEventLoopUntil([&] { return done; }, 10s);
        stalls.add(probe);
        replied = 0;
        for (const FollowUp& f : store.items())
            replied += f.state == FollowUpState::replied;
    }
    // Questions 0 and 10 in each of five accounts give 10.
    if (replied != kAccounts * 2)
        state.SkipWithError("unexpected reconciliation");
    stalls.reportAgainstOneFrame(state);
}
BENCHMARK(BM_ForcedRefreshOfHundredFollowUps)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveWithFsyncOnTheStoreQueue(benchmark::State& state)
{
    QTemporaryDir dir;
    // Encoded once outside the loop, so a pass costs only the write. From the second pass on, the
    // write replaces an existing file.
    const QByteArray bytes = encodeFollowUps(hundredFollowUps());
    for (auto _ : state)
        writeFileAtomically(dir.filePath(QStringLiteral("followups.json")), bytes, AtomicWriteOptions{.ownerOnly = true});
    state.counters["file_KB"] = double(bytes.size()) / 1024;
}
BENCHMARK(BM_SaveWithFsyncOnTheStoreQueue)->Unit(benchmark::kMillisecond);

} // namespace
