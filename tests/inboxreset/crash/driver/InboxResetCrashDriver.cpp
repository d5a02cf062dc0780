// A process for the kill -9 tests: runs one Inbox Reset operation over the live backend
// (the mail host on the bus in DBUS_SESSION_BUS_ADDRESS) and a journal at a given path.
//
//   inboxreset_crash_driver <operation> <journal> [<plan.json>] [--pause]
//
// operation: "apply" (plan.json maps Message-IDs to actions; the inbox is scanned and the
// plan's messages applied in scan order), "undo" or "verify-keep" (the journal's recovery
// receipt; verification is followed by keep), or "prepare-verify" (every move of the plan
// journalled as open, half of them carried out first). With --pause, each journal step is
// reported on stdout as "<n> <point>" and the driver waits for a line on stdin before going
// on, so that the parent can kill it exactly there. Points: "write" (before the journal is
// written), "flushed" (temporary file flushed, not yet renamed), "renamed", "synced" (folder
// flushed) and "call" (a mail call about to go out). After loading, it prints
// "loaded <safe> <indicator> <records>"; at the end "done <journal bytes>".
#include "foundation/AtomicWriteSteps.h"
#include "foundation/FileSystem.h"
#include "foundation/Json.h"
#include "foundation/Shutdown.h"
#include "inboxreset/InboxResetService.h"

#include <QCoreApplication>
#include <QFile>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

using namespace quorvane;

namespace {

bool pausing = false;
thread_local bool inJournalWrite = false;
int stepCount = 0;
std::mutex stepMutex;

// Reports the point and waits for the parent's go-ahead (or its SIGKILL).
void step(const char* point)
{
    if (!pausing)
        return;
    std::lock_guard lock(stepMutex);
    std::cout << ++stepCount << ' ' << point << std::endl;
    std::string line;
    if (!std::getline(std::cin, line))
        std::_Exit(3);
}

const char* indicatorText(InboxResetRecoveryIndicator i)
{
    switch (i) {
    case InboxResetRecoveryIndicator::none: return "none";
    case InboxResetRecoveryIndicator::review: return "review";
    case InboxResetRecoveryIndicator::verification: return "verification";
    }
    return "?";
}

template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

int work(QStringList args)
{
    pausing = args.removeAll(QStringLiteral("--pause")) > 0;
    if (args.size() < 2)
        return 2;
    const QString operation = args[0];
    const QString journalPath = args[1];

    // Only the journal's own writes count (the mail bridge's flight log writes atomically too).
    setAtomicWriteStepObserver([](AtomicWriteStep s) {
        if (!inJournalWrite)
            return;
        step(s == AtomicWriteStep::temporaryFlushed ? "flushed" : s == AtomicWriteStep::renamed ? "renamed" : "synced");
    });
    InboxResetService::Options options;
    options.journalPath = journalPath;
    const InboxResetJournalWriter live = InboxResetJournal::liveJournalWriter();
    options.journalWriter = [live](const QByteArray& bytes, const QString& path) {
        step("write");
        inJournalWrite = true;
        try {
            live(bytes, path);
        } catch (...) {
            inJournalWrite = false;
            throw;
        }
        inJournalWrite = false;
    };
    InboxResetBackend backend = InboxResetBackend::live();
    auto around = [](auto call) {
        return [call](auto items) -> QCoro::Task<QList<InboxResetBackendMutation>> {
            step("call");
            QList<InboxResetBackendMutation> answer = co_await call(std::move(items));
            co_return answer;
        };
    };
    backend.applyBatch = around(backend.applyBatch);
    backend.undoBatch = around(backend.undoBatch);
    backend.verifyBatch = around(backend.verifyBatch);
    InboxResetService service(std::move(backend), options);

    const bool safe = run(service.journalLoadedSafely());
    const std::optional<InboxResetUndoReceipt> receipt = run(service.pendingRecoveryReceipt());
    std::cout << "loaded " << (safe ? "safe " : "unsafe ")
              << indicatorText(InboxResetJournal::recoveryIndicatorOfFile(journalPath)) << ' '
              << (receipt ? receipt->items.size() : 0) << std::endl;
    if (!safe)
        return 4;

    if (operation == QLatin1String("apply")) {
        QFile plan(args.value(2));
        if (!plan.open(QIODevice::ReadOnly))
            return 2;
        const nlohmann::json actions = parseJson(plan.readAll());
        const InboxResetSnapshot snapshot = run(service.scanCurrentView(InboxResetService::scanMaximum, std::nullopt));
        QList<InboxResetDecision> decisions;
        for (const InboxResetMessage& m : snapshot.messages) {
            const auto it = actions.find(m.rfcMessageID.toStdString());
            if (it != actions.end())
                decisions << InboxResetDecision{m, it->get<InboxResetAction>()};
        }
        std::cout << "plan " << decisions.size() << std::endl;
        (void)run(service.apply(decisions));
    } else if (operation == QLatin1String("prepare-verify")) {
        // A journal of open move records in the journal's own format: the plan's moves, half
        // of them carried out by the host first, every record uncertain or only accepted.
        QFile plan(args.value(2));
        if (!plan.open(QIODevice::ReadOnly))
            return 2;
        const nlohmann::json actions = parseJson(plan.readAll());
        const InboxResetSnapshot snapshot = run(service.scanCurrentView(InboxResetService::scanMaximum, std::nullopt));
        QList<InboxResetDecision> moves;
        for (const InboxResetMessage& m : snapshot.messages) {
            const auto it = actions.find(m.rfcMessageID.toStdString());
            if (it != actions.end() && inboxResetActionMoves(it->get<InboxResetAction>()))
                moves << InboxResetDecision{m, it->get<InboxResetAction>()};
        }
        QList<InboxResetDecision> carriedOut;
        for (qsizetype i = 0; i < moves.size(); i += 2)
            carriedOut << moves[i];
        const InboxResetApplyResult applied = run(service.apply(carriedOut));
        if (applied.appliedCount() != carriedOut.size())
            return 6;
        QList<InboxResetPendingIntent> records;
        for (qsizetype i = 0; i < moves.size(); ++i) {
            const bool accepted = i % 4 >= 2;
            records << InboxResetPendingIntent{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), moves[i],
                                               std::nullopt, !accepted, accepted};
        }
        InboxResetJournal::liveJournalWriter()(InboxResetJournal::encode(records), journalPath);
        std::cout << "prepared " << records.size() << std::endl;
        return 0;
    } else if (receipt && operation == QLatin1String("undo")) {
        (void)run(service.undo(*receipt));
    } else if (receipt && operation == QLatin1String("verify-keep")) {
        const InboxResetVerificationResult verified = run(service.verifyRecovery(*receipt));
        run(service.acknowledgeAppliedReceipt(verified.receipt));
    } else if (receipt) {
        return 2;
    }
    QFile journal(journalPath);
    std::cout << "done " << (journal.open(QIODevice::ReadOnly) ? journal.readAll().toStdString() : "absent")
              << std::endl;
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int status = work(app.arguments().mid(1));
    // The service is gone; the mail bridge's runner and the queues stop while Qt still runs.
    return stopBackgroundWork(QDeadlineTimer(5000)) ? status : 5;
}
