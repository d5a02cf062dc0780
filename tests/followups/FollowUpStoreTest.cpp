/*
 * Drives a real store over files in a temporary folder, with the mail source, the scheduler and
 * the clock faked, and compares the list in memory, the file and the outgoing calls. The fixture's
 * helpers wait for each coroutine to finish, so the tests read as plain sequences; only the
 * factory-reset test holds a door closed to act in the middle of a call. The time of an operation
 * is passed in with the call, in seconds, usually starting at 1000. A file has to be written
 * before the store is opened, and onDisk() waits for pending saves before it reads.
 */
#include "FakeClock.h"
#include "FollowUpFixtures.h"
#include "FollowUpStoreFakes.h"
#include "TempDir.h"
#include "followups/FollowUpStore.h"
#include "foundation/Localization.h"
#include "foundation/StoreCaps.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

using S = FollowUpState;
using M = FollowUpTrackingMode;
using D = FollowUpNotificationDelivery;

// Fits trackableAnchor(): sent after 1000, to its recipient and in reply to its thread id. One
// refresh that sees it moves the follow-up from pending to waiting.
FollowUpMailMetadata sentReply()
{
    FollowUpMailMetadata m = metadata(QStringLiteral("<reply.1@me.example>"), 42, at(1100), QStringLiteral("me@me.example"),
                                      {QStringLiteral("bob@example.org")}, QStringLiteral("Re: Budget"),
                                      QStringLiteral("In-Reply-To: <orig.1@example.org>\n"));
    return m;
}

// Comes from the anchor's recipient 50 s after sentReply() and names that reply in References, so
// a refresh that sees it makes a waiting follow-up replied.
FollowUpMailMetadata answer()
{
    return metadata(QStringLiteral("<answer.1@example.org>"), 77, at(1150), QStringLiteral("bob@example.org"),
                    {QStringLiteral("me@me.example")}, QStringLiteral("Re: Budget"),
                    QStringLiteral("References: <orig.1@example.org> <reply.1@me.example>\n"));
}

class FollowUpStoreTest : public ::testing::Test {
protected:
    // Returns only after loading has finished, so items() is complete. The store gets the source
    // and scheduler held at that moment, so a test that wants fresh fakes has to replace them
    // before calling this. RefreshGates counts on the 300 given here.
    std::unique_ptr<FollowUpStore> open(QString path = {}, QString legacy = {},
                                        std::shared_ptr<FileSystem> fs = nullptr)
    {
        auto store = std::make_unique<FollowUpStore>(path.isEmpty() ? file() : path, source, 300, true, scheduler,
                                                     std::move(legacy), std::move(fs));
        QCoro::waitFor(store->loaded());
        return store;
    }
    QString file() const { return dir.file(QStringLiteral("data/followups.json")); }
    FollowUpCreationOutcome add(FollowUpStore& store, FollowUpPendingAnchor anchor, double due, double now = 1000)
    {
        return QCoro::waitFor(store.addWaitingForReply(std::move(anchor), at(due), at(now)));
    }
    // Forced by default, so that the interval between checks does not get in the way. Forcing does
    // not lift a back-off.
    bool refresh(FollowUpStore& store, double now, bool force = true)
    {
        return QCoro::waitFor(store.refreshReplyStates(at(now), force));
    }
    // Waits for flushed() first, so that the file read is the result of the last save and not an
    // older one.
    QList<FollowUp> onDisk(FollowUpStore& store)
    {
        QCoro::waitFor(store.flushed());
        QFile f(store.path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return decodeFollowUps(f.readAll());
    }
    // Has to run before open(), because the store reads the file while loading.
    void writeFile(const QList<FollowUp>& items) { dir.write(QStringLiteral("data/followups.json"), encodeFollowUps(items)); }

    // time uses clock and sleeper, so both have to be declared before it: members are built in
    // this order and destroyed in reverse.
    FakeClock clock{at(1000)};
    FakeSleeper sleeper{clock};
    ScopedDefaultTime time{clock, sleeper};
    TempDir dir;
    std::shared_ptr<FakeMetadataSource> source = std::make_shared<FakeMetadataSource>();
    std::shared_ptr<FakeScheduler> scheduler = std::make_shared<FakeScheduler>();
};

// Anchor, sent message and receipt are all present, so the record keeps its replied state when it
// is written and read again.
FollowUp replied(int n)
{
    FollowUp f(fixedID(n), QStringLiteral("Budget"), QStringLiteral("bob@example.org"), at(5000), at(1000), S::replied,
               M::replyAware, trackableAnchor(), sentIdentity(), receipt());
    return f;
}

} // namespace

TEST_F(FollowUpStoreTest, Creation)
{
    FollowUpPendingAnchor lonely = trackableAnchor();
    lonely.recipientAddresses.clear();
    FollowUpPendingAnchor two = trackableAnchor();
    two.recipientAddresses = {QStringLiteral("a@x.org"), QStringLiteral("b@x.org")};
    // trigger is the expected delay of the one notification in seconds, or empty where none may be
    // added.
    struct Row {
        const char* name;
        FollowUpPendingAnchor anchor;
        double due;
        std::function<void(FakeScheduler&)> setUp;
        M mode;
        S state;
        D delivery;
        QString recipient;
        std::optional<double> trigger;
    };
    // The delay is the due time minus 1000: 4600 gives 3600, and 1000.3 would give 0.3 but is
    // raised to 1. A follow-up already due asks for no reminder. A refusal by the user gives
    // denied, an exception from either scheduler call gives failed. The follow-up is kept and
    // saved in all of these cases, and an untrackable anchor only lowers the mode to reminderOnly.
    const Row rows[] = {
        {"due at creation", trackableAnchor(), 1000, {}, M::replyAware, S::due, D::notRequested, "bob@example.org", {}},
        {"not trackable, no recipient", lonely, 4600, {}, M::reminderOnly, S::pending, D::scheduled, "", 3600},
        {"two recipients", two, 4600, {}, M::replyAware, S::pending, D::scheduled, "a@x.org, b@x.org", 3600},
        {"authorisation refused", trackableAnchor(), 4600, [](FakeScheduler& s) { s.granted = false; }, M::replyAware,
         S::pending, D::denied, "bob@example.org", {}},
        {"authorisation unanswered", trackableAnchor(), 4600, [](FakeScheduler& s) { s.authorizationFails = true; },
         M::replyAware, S::pending, D::failed, "bob@example.org", {}},
        {"request refused", trackableAnchor(), 4600, [](FakeScheduler& s) { s.addFails = true; }, M::replyAware,
         S::pending, D::failed, "bob@example.org", {}},
        {"0.3 s ahead triggers after 1 s", trackableAnchor(), 1000.3, {}, M::replyAware, S::pending, D::scheduled,
         "bob@example.org", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new scheduler for each row keeps flags and recorded requests from carrying over. It
        // has to be in place before open() hands it to the store.
        scheduler = std::make_shared<FakeScheduler>();
        if (row.setUp)
            row.setUp(*scheduler);
        // Otherwise the store would load the previous row's follow-up and hold two.
        QFile::remove(file());
        auto store = open();
        const FollowUpCreationOutcome outcome = add(*store, row.anchor, row.due);
        EXPECT_EQ(outcome.trackingMode, row.mode);
        EXPECT_TRUE(outcome.persisted);
        EXPECT_EQ(outcome.notificationDelivery, row.delivery);
        ASSERT_EQ(store->items().size(), 1);
        const FollowUp& f = store->items().first();
        EXPECT_EQ(f.id, outcome.id);
        EXPECT_EQ(f.state, row.state);
        EXPECT_EQ(f.recipient, row.recipient);
        EXPECT_EQ(f.pendingAnchor.has_value(), row.mode == M::replyAware);
        EXPECT_EQ(onDisk(*store), store->items());
        EXPECT_EQ(scheduler->added.size(), row.trigger ? 1 : 0);
        if (row.trigger) {
            const ScheduledNotificationRequest& r = scheduler->added.first();
            // The identifier is the id as the file spells it, so a dismissal can withdraw the
            // reminder from the id alone, even after a restart.
            EXPECT_EQ(r.identifier, QString::fromStdString(uuidToJson(f.id)));
            EXPECT_EQ(r.title, quorvane::tr("reminders.title"));
            EXPECT_EQ(r.body, f.recipient + QStringLiteral(": Budget"));
            EXPECT_DOUBLE_EQ(r.triggerSeconds, *row.trigger);
        }
    }
}

TEST_F(FollowUpStoreTest, FailedSaveKeepsTheFollowUpInMemory)
{
    // Nothing can be created below a plain file, so saving fails even for a user whom permissions
    // do not stop.
    dir.write(QStringLiteral("blocker"), "a file where a folder should be");
    auto store = open(dir.file(QStringLiteral("blocker/followups.json")));
    const FollowUpCreationOutcome outcome = add(*store, trackableAnchor(), 4600);
    EXPECT_FALSE(outcome.persisted);
    // Saving comes before the reminder. When it fails, the scheduler is not even asked for
    // authorisation.
    EXPECT_EQ(outcome.notificationDelivery, D::notRequested);
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_TRUE(store->persistenceFailed());
    EXPECT_EQ(scheduler->authorizations, 0);
}

TEST_F(FollowUpStoreTest, AdvanceOverdueAndDismiss)
{
    // The due times 2000 and 2001 differ by one second, so the call at 2000 changes exactly one of
    // the two.
    FollowUp pending(fixedID(1), QStringLiteral("a"), {}, at(2000), at(1000), S::pending, M::reminderOnly);
    FollowUp later(fixedID(2), QStringLiteral("b"), {}, at(2001), at(1000), S::pending, M::reminderOnly);
    FollowUp dismissed(fixedID(3), QStringLiteral("c"), {}, at(1500), at(1000), S::dismissed, M::reminderOnly);
    writeFile({pending, later, dismissed, replied(4)});
    const QDateTime written = QFileInfo(file()).lastModified();
    auto store = open();

    EXPECT_EQ(store->advanceOverdue(at(1999)), 0);
    EXPECT_EQ(QFileInfo(file()).lastModified(), written); // nothing changed, nothing saved
    EXPECT_EQ(store->advanceOverdue(at(2000)), 1);        // at exactly the due time
    EXPECT_EQ(onDisk(*store).value(0).state, S::due);
    // All due times have passed by 9000, but only the second follow-up is still pending. The
    // dismissed and replied ones are not touched, so the count is 1.
    EXPECT_EQ(store->advanceOverdue(at(9000)), 1);
    EXPECT_EQ(store->items().value(2).state, S::dismissed);
    EXPECT_EQ(store->items().value(3).state, S::replied);
    // Falling due withdraws no reminder; only the dismissal below does.
    EXPECT_TRUE(scheduler->removed.isEmpty());

    // An id that is not in the list changes nothing and withdraws nothing.
    store->dismiss(fixedID(9));
    EXPECT_TRUE(scheduler->removed.isEmpty());
    store->dismiss(fixedID(4));
    EXPECT_EQ(store->items().value(3).state, S::dismissed);
    EXPECT_EQ(scheduler->removed, (QList<QStringList>{{QString::fromStdString(uuidToJson(fixedID(4)))}}));
    // The dismissal has to reach the disk before the store is destroyed, or the next one could
    // load the earlier state.
    QCoro::waitFor(store->flushed());

    // After a restart the dismissal stands, the answer's receipt kept.
    store.reset();
    auto again = open();
    EXPECT_EQ(again->items().value(3).state, S::dismissed);
    EXPECT_TRUE(again->items().value(3).replyReceipt.has_value());
}

TEST_F(FollowUpStoreTest, RefreshGates)
{
    auto store = open();
    add(*store, trackableAnchor(), 5000);
    source->sentFails = true;
    EXPECT_FALSE(refresh(*store, 1200));
    EXPECT_EQ(source->calls, QStringList{QStringLiteral("sent:ACC-1:20")}); // received not asked
    EXPECT_TRUE(store->lastRefreshFailed());
    // The failure at 1200 starts a back-off of 900 s, which ends at 2100.
    EXPECT_EQ(store->refreshBackoffUntil(), at(2100));

    // A forced check during the back-off asks nothing.
    source->calls.clear();
    source->sentFails = false;
    // A check held back by the back-off reports false, while one skipped because the last was
    // recent reports true, as further down.
    EXPECT_FALSE(refresh(*store, 2099));
    EXPECT_TRUE(source->calls.isEmpty());

    source->sent = {sentReply()};
    EXPECT_TRUE(refresh(*store, 2100, false)); // the first check after the back-off runs
    EXPECT_EQ(source->calls, (QStringList{"sent:ACC-1:20", "received:ACC-1:30"}));
    EXPECT_FALSE(store->lastRefreshFailed());
    EXPECT_EQ(store->refreshBackoffUntil(), std::nullopt);
    EXPECT_EQ(store->items().first().state, S::waiting);

    source->calls.clear();
    EXPECT_TRUE(refresh(*store, 2399, false)); // 299 s later: skipped
    EXPECT_TRUE(source->calls.isEmpty());
    EXPECT_TRUE(refresh(*store, 2400, false)); // 300 s: runs, and the sent reply is known
    EXPECT_EQ(source->calls, QStringList{QStringLiteral("received:ACC-1:30")});

    // The received program fails: the sent metadata obtained is still used.
    auto fresh = std::make_unique<FollowUpStore>(dir.file(QStringLiteral("other.json")), source, 300, true, scheduler);
    QCoro::waitFor(fresh->loaded());
    add(*fresh, trackableAnchor(), 5000);
    source->receivedFails = true;
    EXPECT_FALSE(refresh(*fresh, 1200));
    // The call list still holds earlier entries, so only the last two belong to this check.
    // source->sent is also still filled, which is how the reply is found.
    EXPECT_EQ(source->calls.mid(source->calls.size() - 2), (QStringList{"sent:ACC-1:20", "received:ACC-1:30"}));
    EXPECT_EQ(fresh->items().first().state, S::waiting);
    // Stays empty although the state moved on to waiting, because the received half of the check
    // failed.
    EXPECT_EQ(fresh->items().first().lastCheckedAt, std::nullopt);
}

TEST_F(FollowUpStoreTest, RefreshWithoutReplyTracking)
{
    FollowUp reminder(fixedID(1), QStringLiteral("a"), {}, at(1500), at(1000), S::pending, M::reminderOnly);
    writeFile({reminder, replied(2)});
    auto store = open();
    source->sentFails = true;
    add(*store, trackableAnchor(), 9000); // a tracked one makes the check fail ...
    EXPECT_FALSE(refresh(*store, 1200));
    store->dismiss(store->items().last().id); // ... and without it there is nothing to ask
    // The dismissal does not shorten the back-off, which still runs to 1200 + 900.
    EXPECT_EQ(store->refreshBackoffUntil(), at(2100));
    source->calls.clear();
    // The back-off is over at 2100, and what is left is a plain reminder and an answered
    // follow-up. The check succeeds without a single query and clears the earlier failure.
    EXPECT_TRUE(refresh(*store, 2100));
    EXPECT_TRUE(source->calls.isEmpty());
    EXPECT_EQ(store->refreshBackoffUntil(), std::nullopt);
    EXPECT_FALSE(store->lastRefreshFailed());
    EXPECT_EQ(store->items().first().state, S::due); // still follows the clock
    EXPECT_EQ(onDisk(*store).first().state, S::due);
}

TEST_F(FollowUpStoreTest, NewlyRepliedRemindersWithdrawnOnce)
{
    // This one is already replied when loaded, so no refresh below may withdraw a reminder for it.
    writeFile({replied(2)});
    auto store = open();
    add(*store, trackableAnchor(), 5000);
    source->sent = {sentReply()};
    EXPECT_TRUE(refresh(*store, 1200));
    EXPECT_EQ(store->items().value(1).state, S::waiting);
    EXPECT_TRUE(scheduler->removed.isEmpty()); // the one replied before stays as it was
    source->received = {answer()};
    // Only 100 s after the previous check, so it runs only because the helper forces it.
    EXPECT_TRUE(refresh(*store, 1300));
    EXPECT_EQ(store->items().value(1).state, S::replied);
    EXPECT_EQ(scheduler->removed, (QList<QStringList>{{QString::fromStdString(uuidToJson(store->items().value(1).id))}}));
    // The same answer is seen again, but the state is already replied, so nothing is withdrawn a
    // second time.
    EXPECT_TRUE(refresh(*store, 1400));
    EXPECT_EQ(scheduler->removed.size(), 1);
}

TEST_F(FollowUpStoreTest, UnreadableFiles)
{
    // Each record is valid by itself. The repeated id makes the store reject the whole file, not
    // just the second record.
    const QByteArray twice = encodeFollowUps({replied(1), replied(1)});
    // blocked marks the row where the bad file cannot be moved aside. The store then still starts
    // with an empty list, but it refuses to save.
    struct Row {
        const char* name;
        std::function<void()> make;
        std::shared_ptr<FileSystem> fs;
        bool blocked;
    };
    const Row rows[] = {
        {"a repeated id", [&] { dir.write(QStringLiteral("data/followups.json"), twice); }, nullptr, false},
        {"not JSON", [&] { dir.write(QStringLiteral("data/followups.json"), "{oops"); }, nullptr, false},
        {"a folder at the path", [&] { QDir().mkpath(file()); }, nullptr, false},
        {"cannot be moved aside", [&] { dir.write(QStringLiteral("data/followups.json"), twice); },
         std::make_shared<UnmovableFileSystem>(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Also removes what the previous row set aside, so the count of one file below stays
        // right.
        QDir(dir.file(QStringLiteral("data"))).removeRecursively();
        row.make();
        auto store = open({}, {}, row.fs);
        EXPECT_TRUE(store->items().isEmpty());
        EXPECT_TRUE(store->persistenceFailed());
        const QStringList aside =
            QDir(dir.file(QStringLiteral("data"))).entryList({QStringLiteral("followups.unreadable-*.json")});
        EXPECT_EQ(aside.size(), row.blocked ? 0 : 1);
        const FollowUpCreationOutcome outcome = add(*store, trackableAnchor(), 4600);
        EXPECT_EQ(outcome.persisted, !row.blocked);
        // A successful save clears the problem found at loading. Where saving is blocked, it
        // remains.
        EXPECT_EQ(store->persistenceFailed(), row.blocked);
    }
}

TEST_F(FollowUpStoreTest, AHostileThingAtThePathIsSetAsideAndTheNextAddIsKept)
{
    for (const test::HostileCase& c : test::hostileCases()) {
        SCOPED_TRACE(c.name);
        test::clearFolder(dir.file(QStringLiteral("data")));
        auto fs = std::make_shared<test::RefusingFileSystem>();
        const test::Planted planted = test::plantHostile(c.kind, file(), StoreCaps::smallStore);
        // Has to be set before open(), which already reads the path.
        if (c.kind == test::HostileKind::refused)
            fs->refused = file();
        auto store = open({}, {}, fs);
        EXPECT_TRUE(store->items().isEmpty());
        // Checked before the next add, which writes a new file at the same path.
        test::expectSetAside(planted);
        EXPECT_TRUE(add(*store, trackableAnchor(), 4600).persisted);
        EXPECT_FALSE(store->persistenceFailed());
    }
}

TEST_F(FollowUpStoreTest, EarlierProductsCopy)
{
    const QString legacy = dir.file(QStringLiteral("Brindlecove/followups.json"));
    const QList<FollowUp> old{replied(1)};
    const QList<FollowUp> current{replied(2)};
    struct Row {
        const char* name;
        QByteArray legacyBytes;
        bool legacyNewer;
        QUuid expected;
        bool legacyLeft;
    };
    // The newer modification time decides between two valid files, and the earlier copy is gone
    // afterwards either way. An invalid copy loses although it is newer, and it stays where it
    // was.
    const Row rows[] = {
        {"newer copy adopted", encodeFollowUps(old), true, fixedID(1), false},
        {"older copy retired", encodeFollowUps(old), false, fixedID(2), false},
        {"invalid copy ignored", "[{\"id\":5}]", true, fixedID(2), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both files are written anew for each row, because the store may have replaced or removed
        // them in the row before.
        writeFile(current);
        dir.write(QStringLiteral("Brindlecove/followups.json"), row.legacyBytes);
        QFile canonical(file());
        QFile earlier(legacy);
        // setFileTime() needs an open file, and ReadWrite opens it without emptying it.
        ASSERT_TRUE(canonical.open(QIODevice::ReadWrite) && earlier.open(QIODevice::ReadWrite));
        // The times are set by hand, 60 s apart, because two files written in quick succession may
        // carry the same one.
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
        canonical.setFileTime(base, QFileDevice::FileModificationTime);
        earlier.setFileTime(base.addSecs(row.legacyNewer ? 60 : -60), QFileDevice::FileModificationTime);
        canonical.close();
        earlier.close();
        auto store = open({}, legacy);
        ASSERT_EQ(store->items().size(), 1);
        EXPECT_EQ(store->items().first().id, row.expected);
        // In Qt's permission flags 0x0070 stands for the group and 0x0007 for all others, so the
        // mask leaves the owner's bits out.
        EXPECT_EQ(QFileInfo(file()).permissions() & 0x0077, 0) << "owner-only";
        EXPECT_EQ(QFileInfo::exists(legacy), row.legacyLeft);
        // A copy that could be neither adopted nor retired is a start-up problem.
        EXPECT_EQ(store->persistenceFailed(), row.legacyLeft);
    }
}

TEST_F(FollowUpStoreTest, FactoryResetWhileWaiting)
{
    // The pointer is read when the lambda runs, so it closes the door of the scheduler made for
    // the current row.
    const auto authorizationHeld = [&] { scheduler->authorizationDoor.close(); };
    const auto addHeld = [&] { scheduler->addDoor.close(); };
    for (const auto& [name, hold] : {std::pair<const char*, std::function<void()>>{"authorisation", authorizationHeld},
                                     std::pair<const char*, std::function<void()>>{"adding", addHeld}}) {
        SCOPED_TRACE(name);
        scheduler = std::make_shared<FakeScheduler>();
        QFile::remove(file());
        auto store = open();
        hold();
        // Kept as a task and not waited for, so that the reset can happen while the call stands at
        // the closed door.
        QCoro::Task<FollowUpCreationOutcome> adding = store->addWaitingForReply(trackableAnchor(), at(4600), at(1000));
        // Lets queued work run, so that the call gets as far as the door before the reset.
        QCoreApplication::processEvents();
        store->prepareForFactoryReset();
        scheduler->authorizationDoor.open();
        scheduler->addDoor.open();
        const FollowUpCreationOutcome outcome = QCoro::waitFor(std::move(adding));
        // The outcome tells how things ended, not how far the call had come: a follow-up dropped
        // by the reset counts as neither persisted nor scheduled.
        EXPECT_FALSE(outcome.persisted);
        EXPECT_EQ(outcome.notificationDelivery, D::notRequested);
        EXPECT_TRUE(store->items().isEmpty());
        // A reminder added meanwhile is withdrawn again.
        if (!scheduler->added.isEmpty()) {
            EXPECT_TRUE(scheduler->removed.last().contains(scheduler->added.first().identifier));
        }
    }

    // A check waiting for the mail program leaves the list alone.
    QFile::remove(file());
    auto store = open();
    add(*store, trackableAnchor(), 5000);
    // A matching reply is ready, so a check that overlooked the reset would have something to put
    // into the list.
    source->sent = {sentReply()};
    source->door.close();
    QCoro::Task<bool> checking = store->refreshReplyStates(at(1200), true);
    QCoreApplication::processEvents();
    store->prepareForFactoryReset();
    source->door.open();
    EXPECT_FALSE(QCoro::waitFor(std::move(checking)));
    // The reset empties the list in memory at once, and the check that finishes later does not
    // fill it again.
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_EQ(onDisk(*store).size(), 1); // the file is left to the reset itself

    // Afterwards nothing changes and nothing is written.
    const FollowUpCreationOutcome outcome = add(*store, trackableAnchor(), 4600);
    EXPECT_FALSE(outcome.persisted);
    EXPECT_EQ(store->advanceOverdue(at(9000)), 0);
    EXPECT_FALSE(refresh(*store, 9000));
    EXPECT_TRUE(store->items().isEmpty());
    // Still the one record saved before the reset; the refused add left no trace.
    EXPECT_EQ(onDisk(*store).size(), 1);
}
