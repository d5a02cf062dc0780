/*
 * Lets a test stop a coroutine in the middle of a store operation, change something and then let
 * it run on. Each awaited method of the two fakes passes a Door first and looks at its fail flag
 * and answer only afterwards, so changes made while the door is closed still count. Calls are
 * recorded in plain members without locking, so the fakes have to stay on one thread.
 */
#pragma once

// Stand-ins for the store's neighbours: a metadata source and a reminder scheduler whose
// calls can be held open until the test lets them go.

#include "followups/FollowUpMetadataSource.h"
#include "foundation/FileSystem.h"
#include "mail/MailBridgeError.h"
#include "platform/notifier/FollowUpNotificationScheduling.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QSet>

#include <memory>
#include <mutex>

namespace quorvane::test {

// A door a call waits at while it is closed.
class Door {
public:
    void close()
    {
        // A QPromise can finish only once, so each closing needs a new one.
        m_promise = std::make_shared<QPromise<void>>();
        m_promise->start();
    }
    void open()
    {
        // Opening a door that is already open does nothing, so a test may open doors it never
        // closed.
        if (m_promise)
            m_promise->finish();
        m_promise.reset();
    }
    QCoro::Task<> pass()
    {
        if (!m_promise)
            co_return;
        // The future keeps the shared state alive by itself, which matters because open() drops
        // m_promise.
        QFuture<void> waiting = m_promise->future();
        co_await waiting;
    }

private:
    std::shared_ptr<QPromise<void>> m_promise;
};

class FakeMetadataSource final : public FollowUpMetadataSource {
public:
    QCoro::Task<QList<FollowUpMailMetadata>> recentSentMetadata(QStringList accountIDs, int limit) override
    {
        // Recorded before the door, so a call still held there is already visible. Accounts A and
        // B with limit 20 give "sent:A,B:20".
        calls << QStringLiteral("sent:%1:%2").arg(accountIDs.join(u','), QString::number(limit));
        QCoro::Task<> waiting = door.pass();
        co_await std::move(waiting);
        if (sentFails)
            throw MailBridgeError::mailTimeout(6);
        QList<FollowUpMailMetadata> answer = sent; // a copy: GCC may move a returned member
        co_return answer;
    }
    QCoro::Task<QList<FollowUpMailMetadata>> recentReceivedMetadata(QStringList accountIDs, int limit) override
    {
        calls << QStringLiteral("received:%1:%2").arg(accountIDs.join(u','), QString::number(limit));
        QCoro::Task<> waiting = door.pass();
        co_await std::move(waiting);
        if (receivedFails)
            throw MailBridgeError::mailNotRunning();
        QList<FollowUpMailMetadata> answer = received;
        co_return answer;
    }

    QList<FollowUpMailMetadata> sent;
    QList<FollowUpMailMetadata> received;
    bool sentFails = false;
    bool receivedFails = false;
    QStringList calls;
    Door door;
};

class FakeScheduler final : public FollowUpNotificationScheduling {
public:
    QCoro::Task<bool> requestAuthorization() override
    {
        ++authorizations;
        QCoro::Task<> waiting = authorizationDoor.pass();
        co_await std::move(waiting);
        if (authorizationFails)
            throw std::runtime_error("no answer");
        const bool answer = granted;
        co_return answer;
    }
    QCoro::Task<void> add(ScheduledNotificationRequest request) override
    {
        QCoro::Task<> waiting = addDoor.pass();
        co_await std::move(waiting);
        if (addFails)
            throw std::runtime_error("refused");
        // Reached only past the door and without a failure, so the list holds accepted requests
        // only.
        added << request;
    }
    // Keeps one entry per call, so tests can count the calls as well as see the ids.
    void remove(const QStringList& identifiers) override { removed << identifiers; }

    bool granted = true;
    bool authorizationFails = false;
    bool addFails = false;
    int authorizations = 0;
    QList<ScheduledNotificationRequest> added;
    QList<QStringList> removed;
    Door authorizationDoor;
    Door addDoor;
};

// The real disk, except that moving a file aside fails.
class UnmovableFileSystem final : public FileSystem {
public:
    bool move(const QString&, const QString&) override { return false; }
};

} // namespace quorvane::test
