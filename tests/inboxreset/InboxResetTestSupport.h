/*
 * Derives fixed message data from a library number, so a test can rebuild the same message,
 * decision or locator wherever it needs to compare one. Decisions and journal records are built on
 * irMessage, and irMoved changes only the mailbox and library number of a message's own locator.
 * awaitTask runs a coroutine to its end from plain test code and returns its value or its
 * exception in an Awaited, so a test can check either without a try block.
 */
#pragma once

// Small builders shared by the Inbox Reset tests: messages, decisions, journal records, a
// journal over a temporary folder, and a recorder of the change notification.

#include "FakeClock.h"
#include "foundation/AtomicFile.h"
#include "foundation/Localization.h"
#include "TempDir.h"
#include "foundation/FileSystem.h"
#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"
#include "inboxreset/InboxResetJournal.h"

#include <QCoro/QCoroTask>

#include <atomic>

namespace quorvane::test {

inline InboxResetMessage irMessage(qint64 library, const QString& account = QStringLiteral("ACC-1"))
{
    InboxResetMessage m;
    m.accountID = account;
    m.accountName = QStringLiteral("Work");
    m.mailboxName = QStringLiteral("INBOX");
    m.libraryID = library;
    m.rfcMessageID = QStringLiteral("m%1@example.org").arg(library);
    m.sender = QStringLiteral("Ann <ann@example.org>");
    m.senderAddress = QStringLiteral("ann@example.org");
    m.subject = QStringLiteral("Subject %1").arg(library);
    m.dateSent = QDateTime(QDate(2026, 2, 1), QTime(9, 30, 5), Qt::UTC);
    return m;
}

inline InboxResetDecision irDecision(qint64 library, InboxResetAction action)
{
    return {irMessage(library), action};
}

inline InboxResetMessageLocator irMoved(const InboxResetMessage& m, const QString& mailbox, qint64 library)
{
    InboxResetMessageLocator l = m.id();
    l.mailboxName = mailbox;
    l.libraryID = library;
    return l;
}

// By default the record has no known place, an uncertain outcome and no accepted command. Each
// call draws a new id, so two records built from the same arguments still differ in it.
inline InboxResetPendingIntent irIntent(qint64 library, InboxResetAction action,
                                        std::optional<InboxResetMessageLocator> current = std::nullopt,
                                        std::optional<bool> uncertain = true, std::optional<bool> accepted = false)
{
    InboxResetPendingIntent i;
    i.id = QUuid::createUuid();
    i.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0, 125), Qt::UTC);
    i.decision = irDecision(library, action);
    i.currentLocator = std::move(current);
    i.outcomeUncertain = uncertain;
    i.commandAccepted = accepted;
    return i;
}

// Counts "inboxCleanupRecoveryDidChange" on the default centre.
class ChangeCounter {
public:
    // The handler runs on whichever thread posts, hence the atomic count. It captures this, so the
    // counter has to stay where it was built.
    ChangeCounter()
        : m_observer(NotificationCenter::defaultCenter().addObserver(
              inboxCleanupRecoveryDidChange, nullptr, NotificationDelivery::PostingThread,
              [this](const Notification&) { ++m_count; }))
    {
    }
    int count() const { return m_count.load(); }

private:
    std::atomic<int> m_count{0};
    // Declared after m_count, so the count exists before the handler can run and outlives the
    // registration.
    NotificationObserver m_observer;
};

template <typename T>
struct Awaited {
    std::optional<T> value;
    std::exception_ptr error;
    // What was thrown, for failure messages.
    std::string what() const
    {
        if (!error)
            return "nothing thrown";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "unknown";
        }
    }
    // Rethrowing lets the catch clause match types derived from E as well. It is false when
    // nothing was thrown.
    template <typename E>
    bool threw() const
    {
        if (!error)
            return false;
        try {
            std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

// The task is moved into the coroutine's parameter, so its frame owns it while waitFor blocks.
template <typename T>
Awaited<T> awaitTask(QCoro::Task<T> task)
{
    return QCoro::waitFor([](QCoro::Task<T> t) -> QCoro::Task<Awaited<T>> {
        Awaited<T> a;
        try {
            T value = co_await std::move(t);
            a.value.emplace(std::move(value));
        } catch (...) {
            a.error = std::current_exception();
        }
        co_return a;
    }(std::move(task)));
}

inline Awaited<bool> awaitTask(QCoro::Task<void> task)
{
    return QCoro::waitFor([](QCoro::Task<void> t) -> QCoro::Task<Awaited<bool>> {
        Awaited<bool> a;
        try {
            co_await std::move(t);
            // Stands for a normal end, so callers test value just as they do for tasks with a
            // result.
            a.value = true;
        } catch (...) {
            a.error = std::current_exception();
        }
        co_return a;
    }(std::move(task)));
}

} // namespace quorvane::test
