// The cache of whether a provider has a key: filled off the main thread, updated by every
// announced write or delete before the write returns, and never more hopeful than the keyring.

#include "drafting/ProviderKeyPresence.h"
#include "platform/InMemorySecretStore.h"
#include "providers/AsyncSupport.h"
#include "foundation/PoolTask.h"
#include "settings/KeychainStore.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <mutex>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Runs the key cache against an in-memory store set as the shared one, or against a scripted read
// function given to its constructor. Writes and deletes through KeychainStore reach a live cache
// as announcements, while a refresh reads in the thread pool and reports back later. Tests of a
// refresh therefore wait for a result, or drain the pool and then the event queue, before they
// judge the answer. TearDown waits for the pool before it removes the store, so no worker is still
// using it.
class ProviderKeyPresenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keys = std::make_shared<InMemorySecretStore>();
        SecretStore::setShared(keys);
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        SecretStore::setShared(nullptr);
    }
    std::shared_ptr<InMemorySecretStore> keys;
};

TEST_F(ProviderKeyPresenceTest, WritesAndDeletesAreSeenBeforeTheyReturn)
{
    ProviderKeyPresence presence;
    // Nothing has been read or announced yet, and an unknown key counts as missing.
    EXPECT_FALSE(presence.hasKey(AIProviderKind::claude));
    // Each step runs on a worker, as the settings window's key writes do.
    struct Step {
        QString value;
        bool expected;
    };
    // The order matters: the blank value follows a stored key, so it has to turn the answer from
    // true to false, and the last step has to turn it back.
    const std::vector<Step> steps = {
        {QStringLiteral(" sk-1 "), true}, {QStringLiteral("sk-2"), true}, {QStringLiteral("  "), false},
        {QStringLiteral("sk-3"), true}};
    for (const Step& step : steps) {
        const auto seen = testing::await(runInPool([&presence, value = step.value] {
            KeychainStore::write(keychainKey(AIProviderKind::claude), value);
            // Asked on the writing thread straight after the write, with no turn of the event loop
            // between. An update that was only queued for the main thread would come too late.
            return presence.hasKey(AIProviderKind::claude);
        }));
        EXPECT_EQ(seen.value, step.expected) << step.value.toStdString();
    }
    const auto deleted = testing::await(runInPool([&presence] {
        KeychainStore::deleteItem(keychainKey(AIProviderKind::claude));
        return presence.hasKey(AIProviderKind::claude);
    }));
    EXPECT_EQ(deleted.value, false);
    // The writes concerned claude alone, so the answer for another kind must not have moved.
    EXPECT_FALSE(presence.hasKey(AIProviderKind::groq));
}

TEST_F(ProviderKeyPresenceTest, RefreshReadsOffTheMainThreadAndFailuresCountAsNoKey)
{
    struct Case {
        const char* name;
        std::function<std::optional<QString>()> read;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"stored key", [] { return std::optional<QString>(QStringLiteral("sk")); }, true},
        {"empty key", [] { return std::optional<QString>(QString()); }, false},
        {"no item", [] { return std::optional<QString>(); }, false},
        {"keyring error", []() -> std::optional<QString> { throw KeychainError(secretAuthFailed); }, false},
    };
    for (const Case& c : cases) {
        const Qt::HANDLE mainThread = QThread::currentThreadId();
        // Set by the read function on a pool thread and read by the test afterwards, hence atomic.
        std::atomic<bool> readOnMain{false};
        ProviderKeyPresence presence([&](AIProviderKind) {
            readOnMain = QThread::currentThreadId() == mainThread;
            return c.read();
        });
        bool changed = false;
        QObject::connect(&presence, &ProviderKeyPresence::changed, [&] { changed = true; });
        presence.refresh(AIProviderKind::openai);
        // Waits for the signal and not for the value: three of the four cases expect false, which
        // is also the answer before the read, so the value could not show that the read is done.
        ASSERT_TRUE(testing::spinUntil([&] { return changed; })) << c.name;
        EXPECT_EQ(presence.hasKey(AIProviderKind::openai), c.expected) << c.name;
        EXPECT_FALSE(readOnMain) << c.name;
    }
}

TEST_F(ProviderKeyPresenceTest, EveryCloudKindIsReadOnceAtTheStartAndLocalKindsNever)
{
    // The pool can run reads of several kinds at once, so the shared list needs the lock.
    std::mutex lock;
    QList<AIProviderKind> read;
    ProviderKeyPresence presence([&](AIProviderKind kind) {
        std::lock_guard guard(lock);
        read.append(kind);
        // A white-space key is no key.
        return kind == AIProviderKind::gemini ? std::optional<QString>(QStringLiteral("sk"))
               : kind == AIProviderKind::groq ? std::optional<QString>(QStringLiteral(" \n"))
                                              : std::nullopt;
    });
    presence.refreshCloudKinds();
    // The reads finish first, then whatever they queued for this thread runs. In the other order a
    // late result could still be waiting when the answers are checked.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    for (const AIProviderKind kind : allAIProviderKinds) {
        std::lock_guard guard(lock);
        EXPECT_EQ(read.contains(kind), isCloudProvider(kind)) << rawValue(kind).toStdString();
        // Being read is not enough: groq is a cloud kind and is read as well, but its key is only
        // white space.
        EXPECT_EQ(presence.hasKey(kind), kind == AIProviderKind::gemini) << rawValue(kind).toStdString();
    }
}

TEST_F(ProviderKeyPresenceTest, AnAnnouncementOnTheMainThreadNeverReportsAGoneKey)
{
    QSemaphore readGate;
    QSemaphore readBegun;
    std::atomic<bool> stored{true};
    ProviderKeyPresence presence([&](AIProviderKind) {
        const bool value = stored; // what the keyring held when the read began
        readBegun.release();
        readGate.acquire();
        return value ? std::optional<QString>(QStringLiteral("sk")) : std::nullopt;
    });
    // Gives the later delete an item to remove. The cache's own reads go through the function
    // above and not through this store.
    keys->add(KeychainStore::service(), keychainKey(AIProviderKind::gemini), QByteArrayLiteral("sk"));
    readGate.release();
    presence.refresh(AIProviderKind::gemini);
    ASSERT_TRUE(testing::spinUntil([&] { return presence.hasKey(AIProviderKind::gemini); }));

    // A slow read that began before the delete must not bring the key back.
    presence.refresh(AIProviderKind::gemini);
    // Two reads have begun by now, one for each refresh, and each left one permit. Taking both
    // makes sure that the slow read has already noted the key as stored before the flag changes.
    readBegun.acquire(2);
    stored = false;
    KeychainStore::deleteItem(keychainKey(AIProviderKind::gemini)); // announces on this thread
    EXPECT_FALSE(presence.hasKey(AIProviderKind::gemini));
    // One permit lets the slow read go on, and the other covers a further read, should the
    // announcement start one. A read left without a permit would keep waitForDone from returning.
    readGate.release(2);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(presence.hasKey(AIProviderKind::gemini));
}

} // namespace
} // namespace quorvane
