// The intent journal: what loads and what is damaged, the indicator, the golden form, the
// writers and their refusals, and moving a damaged journal aside.
#include "InboxResetTestSupport.h"

#include "foundation/AtomicFile.h"
#include "foundation/StoreNotices.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorvane;
using namespace quorvane::test;
using Action = InboxResetAction;
using Indicator = InboxResetRecoveryIndicator;
using nlohmann::json;

namespace {

// Opens journals over a temporary file with a counting writer that can be made to fail, a fixed
// clock and a change counter, so each test can check separately the file, the list in memory, the
// write attempts and the notices.
class InboxResetJournalTest : public TempDirTest {
protected:
    QString path() const { return temp.file(QStringLiteral("data/Quorvane/inbox_reset_intents.json")); }

    // Every call builds a new journal that loads whatever the file holds at that moment, so a test
    // must write its file before calling this.
    std::unique_ptr<InboxResetJournal> open(std::optional<QString> at)
    {
        return std::make_unique<InboxResetJournal>(
            at,
            [this](const QByteArray& bytes, const QString& target) {
                // Counted before the injected failure, so the number means attempts rather than
                // successful writes.
                ++writes;
                // Fails before the real writer runs, so the file keeps its former bytes.
                if (failWrites)
                    throw FileError(target, 5, QStringLiteral("injected"));
                InboxResetJournal::liveJournalWriter()(bytes, target);
            },
            clock, fileSystem(), NotificationCenter::defaultCenter());
    }
    std::unique_ptr<InboxResetJournal> open() { return open(path()); }
    // Virtual so that a derived fixture can substitute a file system whose moves fail.
    virtual FileSystem& fileSystem() { return FileSystem::real(); }

    // Writes behind the journal's back: neither the write counter nor the change counter moves,
    // which lets the tests imitate hand edits and damage.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A missing file also reads as empty bytes, so a test that cares about the difference has to
    // check for existence.
    QByteArray fileBytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The 891 milliseconds are deliberate: they show whether a fraction of a second survives the
    // number format of the file.
    std::shared_ptr<FakeClock> clock =
        std::make_shared<FakeClock>(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 891), Qt::UTC));
    int writes = 0;
    bool failWrites = false;
    ChangeCounter changes;
};

// The encoder does not check the records, so this can also produce files that the loader must
// reject, such as one holding a keep.
json encoded(const QList<InboxResetPendingIntent>& intents)
{
    return json::parse(InboxResetJournal::encode(intents).toStdString());
}

// Each case writes one file and checks the loader and the indicator against it. The file loads as
// a whole or not at all: a single bad record makes it damaged and yields no records.
TEST_F(InboxResetJournalTest, LoadingAndInvariants)
{
    using L = InboxResetMessageLocator;
    // Starts from the message's own locator and lets the caller change one part, so each case
    // differs from a valid record in only that respect. The outcome stays unsettled, which is why
    // even a valid moved record still asks for verification.
    auto withLocator = [](qint64 library, Action action, auto change) {
        InboxResetPendingIntent i = irIntent(library, action);
        L l = i.decision.message.id();
        change(l);
        i.currentLocator = l;
        return i;
    };
    // Exactly the largest number of records that loads; one more makes the file damaged. Numbering
    // from 0 also shows that library number 0 is valid.
    QList<InboxResetPendingIntent> full;
    for (int n = 0; n < 150; ++n)
        full << irIntent(n, Action::archive);
    const InboxResetPendingIntent first = irIntent(1, Action::archive);
    // Two different messages under one record id. The case "one message twice" is the reverse:
    // different records for the same message. Both are rejected.
    InboxResetPendingIntent sameId = irIntent(2, Action::trash);
    sameId.id = first.id;
    // An empty account name is accepted, since the account is identified by its id.
    InboxResetPendingIntent blankName = irIntent(3, Action::junk);
    blankName.decision.message.accountName.clear();

    const struct {
        const char* name;
        json file;
        // Kept apart from 0 because an empty journal is healthy, while a damaged one also yields
        // an empty list.
        qsizetype loaded; // -1: damaged
        Indicator indicator;
    } cases[] = {
        {"empty list", json::array(), 0, Indicator::none},
        {"150 records", encoded(full), 150, Indicator::verification},
        {"151 records", encoded(full + QList{irIntent(999, Action::trash)}), -1, Indicator::verification},
        {"keep", encoded({irIntent(1, Action::keep)}), -1, Indicator::verification},
        {"repeated id", encoded({first, sameId}), -1, Indicator::verification},
        {"one message twice", encoded({first, irIntent(1, Action::trash)}), -1, Indicator::verification},
        {"negative library id", encoded({[] { auto i = irIntent(1, Action::trash); i.decision.message.libraryID = -1; return i; }()}), -1, Indicator::verification},
        {"missing value account", encoded({[] { auto i = irIntent(1, Action::trash); i.decision.message.accountID = u"MiSSing VALUE"_qs; return i; }()}), -1, Indicator::verification},
        {"empty Message-ID", encoded({[] { auto i = irIntent(1, Action::trash); i.decision.message.rfcMessageID.clear(); return i; }()}), -1, Indicator::verification},
        {"empty account name", encoded({blankName}), 1, Indicator::verification},
        {"blank before missing value", encoded({[] { auto i = irIntent(1, Action::trash); i.decision.message.accountID = u" missing value"_qs; return i; }()}), 1, Indicator::verification},
        {"accepted mark-read", encoded({irIntent(1, Action::markRead, std::nullopt, false, true)}), -1, Indicator::verification},
        {"mark-read elsewhere", encoded({withLocator(1, Action::markRead, [](L& l) { l.mailboxName = u"Archive"_qs; })}), -1, Indicator::verification},
        {"mark-read other library id", encoded({withLocator(1, Action::markRead, [](L& l) { l.libraryID = 77; })}), -1, Indicator::verification},
        {"archive moved", encoded({withLocator(1, Action::archive, [](L& l) { l.mailboxName = u"Archive"_qs; l.libraryID = 77; })}), 1, Indicator::verification},
        {"locator of another account", encoded({withLocator(1, Action::archive, [](L& l) { l.accountID = u"ACC-2"_qs; })}), -1, Indicator::verification},
        {"locator of another message", encoded({withLocator(1, Action::archive, [](L& l) { l.rfcMessageID = u"x@y"_qs; })}), -1, Indicator::verification},
        {"invalid locator", encoded({withLocator(1, Action::archive, [](L& l) { l.mailboxName = u"missing value"_qs; })}), -1, Indicator::verification},
        {"accepted without place", encoded({irIntent(1, Action::archive, std::nullopt, false, true)}), 1, Indicator::review},
        {"certain without place", encoded({irIntent(1, Action::archive, std::nullopt, false, false)}), 1, Indicator::verification},
        {"settled", encoded({irIntent(1, Action::archive, irMoved(irMessage(1), u"Archive"_qs, 9), false, false)}), 1, Indicator::review},
        {"uncertainty absent", encoded({irIntent(1, Action::archive, irMoved(irMessage(1), u"Archive"_qs, 9), std::nullopt, false)}), 1, Indicator::verification},
        {"unknown action", [&] { json j = encoded({first}); j[0]["decision"]["action"] = "snooze"; return j; }(), -1, Indicator::verification},
        {"missing required key", [&] { json j = encoded({first}); j[0].erase("createdAt"); return j; }(), -1, Indicator::verification},
        {"wrong type", [&] { json j = encoded({first}); j[0]["outcomeUncertain"] = "yes"; return j; }(), -1, Indicator::verification},
        {"not a list", json::object(), -1, Indicator::verification},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QByteArray::fromStdString(c.file.dump()));
        const auto loaded = InboxResetJournal::load(path(), FileSystem::real());
        // Safety and count are checked separately: zero records with safe set means nothing is
        // pending, zero without it means the content is unknown.
        EXPECT_EQ(loaded.safe, c.loaded >= 0);
        EXPECT_EQ(loaded.intents.size(), std::max<qsizetype>(c.loaded, 0));
        // A damaged file asks for verification, because nobody can tell what changes it recorded.
        EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(path()), c.indicator);
    }
    // The table holds only valid JSON; this covers a file that does not parse at all.
    writeFile("not json");
    EXPECT_FALSE(InboxResetJournal::load(path(), FileSystem::real()).safe);
}

// Reads a hand-written file in a foreign layout, then stages a record and checks the form in which
// both are written back.
TEST_F(InboxResetJournalTest, GoldenJournalAndRoundTrip)
{
    // Written by hand: integer date, lower-case id, no "isDeleted", no optional keys.
    writeFile(R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","createdAt":794000000,
        "decision":{"action":"trash","message":{"accountID":"ACC-1","accountName":"Work","mailboxName":"INBOX",
        "libraryID":12,"rfcMessageID":"a@b","sender":"Ann","senderAddress":"ann@x","subject":"Hi",
        "dateSent":793000000.5,"isRead":false,"isFlagged":true,"flagIndex":2,"isJunk":false}},"extra":1}])");
    // The unknown key "extra" and the missing optional keys must not make the file damaged.
    auto journal = open();
    ASSERT_TRUE(journal->loadedSafely());
    ASSERT_EQ(journal->pendingIntents().size(), 1);
    const InboxResetPendingIntent& golden = journal->pendingIntents()[0];
    EXPECT_EQ(golden.id, QUuid(u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_qs));
    // Dates are seconds since the start of 2001 in UTC. 794000000 seconds are 9189 days and 70400
    // seconds, which gives 28 February 2026, 19:33:20.
    EXPECT_EQ(golden.createdAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(794000000));
    EXPECT_EQ(golden.decision.action, Action::trash);
    // A missing "isDeleted" reads as false, so files without that key still load.
    EXPECT_FALSE(golden.decision.message.isDeleted);
    EXPECT_TRUE(golden.decision.message.isFlagged);
    // A missing certainty stays absent and is not taken as false. The indicator therefore treats
    // the record as unresolved.
    EXPECT_EQ(golden.outcomeUncertain, std::nullopt);
    EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(path()), Indicator::verification);

    // Staging checks the file against memory, so every field must read back exactly.
    clock->setNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 891), Qt::UTC));
    const QUuid staged = journal->stageIntent(irDecision(5, Action::archive));
    const json written = json::parse(fileBytes().toStdString());
    // The id was read in lower case and is written in upper case, so ids have to be compared as
    // values and not as text.
    EXPECT_EQ(written[0]["id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(written[1]["id"], staged.toString(QUuid::WithoutBraces).toUpper().toStdString());
    // An intent is stored as uncertain before the mail is touched, so a crash during the change
    // leaves a record that asks for verification.
    EXPECT_EQ(written[1]["outcomeUncertain"], true);
    EXPECT_EQ(written[1]["commandAccepted"], false);
    // An unknown place is left out of the file rather than written as null.
    EXPECT_FALSE(written[1].contains("currentLocator"));
    // The date passes through a floating-point number and must still come back to the exact
    // millisecond.
    EXPECT_EQ(dateFromJson(written[1]["createdAt"].get<double>()), clock->now());
    auto reopened = open();
    EXPECT_EQ(reopened->pendingIntents(), journal->pendingIntents());
    // Staging compares the file with the memory of this second journal and would throw if any
    // field had changed on the way.
    EXPECT_NO_THROW(reopened->stageIntent(irDecision(6, Action::junk)));
}

// A file system whose moves fail, as a full disk or a lost folder would make them.
class RefusingMoves : public FileSystem {
public:
    // Only moves fail; reading and everything else is inherited, so the journal can still load its
    // file.
    bool move(const QString&, const QString&) override { return false; }
};

// Runs every changing operation with a failing writer. The list in memory, the bytes on disk and
// the notice count must all stay as they were, so memory may follow only a write that succeeded.
TEST_F(InboxResetJournalTest, WriterFailureChangesNothing)
{
    // Two records in different states, so that each operation below finds one it may act on and
    // gets as far as the write. Otherwise it would be refused earlier with another error.
    const InboxResetPendingIntent staged = irIntent(1, Action::archive);
    const InboxResetPendingIntent settled = irIntent(2, Action::trash, irMoved(irMessage(2), u"Trash"_qs, 40), false, false);
    const InboxResetUndoItem settledItem = InboxResetJournal::undoItem(settled);
    const InboxResetUndoItem stagedItem = InboxResetJournal::undoItem(staged);
    // A new journal operation that writes should get a row here.
    const struct {
        const char* name;
        std::function<void(InboxResetJournal&)> run;
    } operations[] = {
        {"replace", [&](InboxResetJournal& j) { j.replacePendingIntents({}); }},
        {"stage", [&](InboxResetJournal& j) { j.stageIntent(irDecision(3, Action::junk)); }},
        {"update", [&](InboxResetJournal& j) { j.updateIntent(staged.id, std::nullopt, true, false); }},
        {"clear", [&](InboxResetJournal& j) { j.clearIntent(staged.id); }},
        {"confirm", [&](InboxResetJournal& j) { j.confirmVerifiedIntent(stagedItem, irMoved(irMessage(1), u"Archive"_qs, 50)); }},
        {"mark undo", [&](InboxResetJournal& j) { j.markUndoAttemptUncertain({settledItem}); }},
        {"acknowledge", [&](InboxResetJournal& j) { j.acknowledgeAppliedReceipt({QUuid::createUuid(), {}, {settledItem}}); }},
    };
    for (const auto& op : operations) {
        SCOPED_TRACE(op.name);
        // Switched off again because the set-up write below has to succeed.
        failWrites = false;
        auto journal = open();
        journal->replacePendingIntents({staged, settled});
        // The baselines are taken after the set-up write, which itself changes the file and sends
        // a notice.
        const QByteArray before = fileBytes();
        const int notified = changes.count();
        failWrites = true;
        EXPECT_THROW(op.run(*journal), FileError);
        // Order and content must both match, so a half-applied change would show up as well.
        EXPECT_EQ(journal->pendingIntents(), QList({staged, settled}));
        EXPECT_EQ(fileBytes(), before);
        EXPECT_EQ(changes.count(), notified);
    }
}

// One journal goes through a sequence of operations, and each step builds on the state left by the
// one before. The counters written and notified are moved along with it, so steps cannot be
// reordered freely.
TEST_F(InboxResetJournalTest, WriterRules)
{
    const InboxResetPendingIntent staged = irIntent(1, Action::archive);
    const InboxResetPendingIntent accepted = irIntent(2, Action::junk, irMoved(irMessage(2), u"Junk"_qs, 8), false, true);
    auto journal = open();
    journal->replacePendingIntents({staged, accepted});
    const QByteArray before = fileBytes();
    int notified = changes.count();
    int written = writes;

    // Unknown id: no write, no notice. Clearing an unknown id rewrites and notifies.
    journal->updateIntent(QUuid::createUuid(), std::nullopt, false, false);
    // Updating an id that is not there is silently ignored.
    EXPECT_EQ(writes, written);
    EXPECT_EQ(changes.count(), notified);
    journal->clearIntent(QUuid::createUuid());
    // The expected count is raised in the same expression, which keeps it valid as the baseline
    // for the next checks.
    EXPECT_EQ(writes, ++written);
    EXPECT_EQ(changes.count(), ++notified);
    EXPECT_EQ(fileBytes(), before);

    // Certain without a place: only on a record whose command was accepted (its place cleared).
    EXPECT_THROW(journal->updateIntent(staged.id, std::nullopt, false, std::nullopt), InboxResetIntentJournalError);
    // The refusal comes before the writer is reached, unlike the injected failures in the test
    // above.
    EXPECT_EQ(writes, written);
    // The empty last argument means "leave as it is": the record keeps its accepted mark while its
    // place is cleared.
    journal->updateIntent(accepted.id, std::nullopt, false, std::nullopt);
    EXPECT_EQ(journal->pendingIntents()[1].currentLocator, std::nullopt);
    EXPECT_EQ(journal->pendingIntents()[1].commandAccepted, true);
    written = writes;

    // Undo marking: an empty list rewrites unchanged; one unmatched item writes nothing.
    const QByteArray marked = fileBytes();
    journal->markUndoAttemptUncertain({});
    EXPECT_EQ(writes, ++written);
    EXPECT_EQ(fileBytes(), marked);
    // Its record does not exist in this journal. It is passed together with an item that does
    // match, to show that the good item is not marked on its own.
    InboxResetUndoItem stranger = InboxResetJournal::undoItem(irIntent(9, Action::trash));
    EXPECT_THROW(journal->markUndoAttemptUncertain({InboxResetJournal::undoItem(journal->pendingIntents()[0]), stranger}),
                 InboxResetIntentJournalError);
    // No attempt was made, so the matching record is unchanged on disk too.
    EXPECT_EQ(writes, written);

    // Never a list the loader would reject.
    EXPECT_THROW(journal->replacePendingIntents({staged, irIntent(3, Action::keep)}), InboxResetIntentJournalError);
    EXPECT_EQ(writes, written);

    // Other bytes with the same records (another writer's layout) still agree.
    writeFile(" " + fileBytes() + "\n");
    // Staging compares the decoded records and not the bytes, so extra blanks around the list do
    // no harm.
    const QUuid agreed = journal->stageIntent(irDecision(5, Action::trash));
    // Removes the record again, so the list is back to the two from the start.
    journal->clearIntent(agreed);
    written = writes;

    // A hand edit makes staging refuse without writing.
    writeFile(fileBytes().replace("Work", "Home"));
    // The edit changes an account name, so file and memory now describe different records. Writing
    // would silently discard the edit, hence the refusal.
    EXPECT_THROW(journal->stageIntent(irDecision(4, Action::trash)), InboxResetIntentJournalError);
    EXPECT_EQ(writes, written);

    // A deleted file is recreated from memory plus the new record.
    QFile::remove(path());
    // A missing file counts as no disagreement, unlike an edited one, so staging writes the whole
    // list anew.
    journal->stageIntent(irDecision(4, Action::trash));
    const auto reread = InboxResetJournal::load(path(), FileSystem::real());
    ASSERT_TRUE(reread.safe);
    EXPECT_EQ(reread.intents, journal->pendingIntents());
    // The two original records plus this one; the record staged for message 5 was cleared and the
    // refused staging left nothing behind.
    EXPECT_EQ(reread.intents.size(), 3);
    // Records unchanged since the last write keep their text, and the whole is the plain form.
    EXPECT_EQ(fileBytes(), InboxResetJournal::encode(journal->pendingIntents()));

    // Owner-only file in an owner-only folder; leftovers of an interrupted write go.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path()).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const QString leftover = QFileInfo(path()).absolutePath() + u"/.inbox_reset_intents.json.tmp-crashed"_qs;
    QFile(leftover).open(QIODevice::WriteOnly);
    // Clearing an unknown id changes no record but still writes, and it is the write that removes
    // the leftover.
    journal->clearIntent(QUuid::createUuid());
    EXPECT_FALSE(QFile::exists(leftover));
}

// Checks which reported places are believable for a message. After a move the mailbox, library
// number and account name may differ, but the account id and Message-ID may not; after a mark-read
// the place must be the same in every part.
TEST_F(InboxResetJournalTest, ReportedLocatorMustFit)
{
    using L = InboxResetMessageLocator;
    const InboxResetMessage m = irMessage(1);
    const struct {
        const char* name;
        Action action;
        std::function<void(L&)> change;
        bool fits;
    } cases[] = {
        {"moved", Action::archive, [](L& l) { l.mailboxName = u"Archive"_qs; l.libraryID = 3; }, true},
        {"renamed account", Action::trash, [](L& l) { l.accountName = u"Other"_qs; }, true},
        {"other account", Action::trash, [](L& l) { l.accountID = u"ACC-2"_qs; }, false},
        {"other message", Action::junk, [](L& l) { l.rfcMessageID = u"z@z"_qs; }, false},
        {"negative id", Action::archive, [](L& l) { l.libraryID = -4; }, false},
        {"missing mailbox", Action::archive, [](L& l) { l.mailboxName = u"Missing Value"_qs; }, false},
        {"empty mailbox", Action::archive, [](L& l) { l.mailboxName.clear(); }, false},
        {"mark-read in place", Action::markRead, [](L&) {}, true},
        {"mark-read elsewhere", Action::markRead, [](L& l) { l.mailboxName = u"Archive"_qs; }, false},
        {"mark-read renamed", Action::markRead, [](L& l) { l.accountName = u"Other"_qs; }, false},
    };
    for (const auto& c : cases) {
        // Each case begins with the message's own locator, so only the named change decides the
        // result.
        L l = m.id();
        c.change(l);
        EXPECT_EQ(InboxResetJournal::reportedLocatorFits({m, c.action}, l), c.fits) << c.name;
    }
}

// Walks through the refusals first, then one failed and one successful move of a damaged journal.
// No step before the last staging writes the journal.
TEST_F(InboxResetJournalTest, QuarantineOfADamagedJournal)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // The name carries the given time in UTC, with hyphens in place of the colons of the time.
    const QString aside = QFileInfo(path()).absolutePath() + u"/inbox_reset_intents.damaged-2026-03-04T05-06-07Z.json"_qs;

    // Nothing to move: no location, a safe journal, or no file.
    EXPECT_THROW(open(std::nullopt)->quarantineUnsafeRecoveryJournal(at), InboxResetIntentJournalError);
    // Having no location is not the same as having no file: the first asks for verification, the
    // second means nothing is pending.
    EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(std::nullopt), Indicator::verification);
    EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(path()), Indicator::none);
    // There is no file here, so the journal loaded as safe and has nothing to set aside.
    EXPECT_THROW(open()->quarantineUnsafeRecoveryJournal(at), InboxResetIntentJournalError);
    writeFile("[{]");
    // Loaded while the damaged file was there and deleted afterwards, so the journal still
    // believes in damage but finds nothing to move.
    auto vanished = open();
    QFile::remove(path());
    EXPECT_THROW(vanished->quarantineUnsafeRecoveryJournal(at), InboxResetIntentJournalError);

    writeFile("[{]");
    auto damaged = open();
    EXPECT_FALSE(damaged->loadedSafely());
    // The file does not even decode: the read error itself refuses the staging.
    EXPECT_ANY_THROW(damaged->stageIntent(irDecision(1, Action::trash)));
    // Even replacing the list with an empty one is refused, because it would overwrite the damaged
    // bytes.
    EXPECT_THROW(damaged->replacePendingIntents({}), InboxResetIntentJournalError);
    // Counts only attempts made through the journal; the files planted by the test do not go
    // through its writer.
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(path()), Indicator::verification);

    // A file already at the dated name is never replaced: the move fails, nothing changes.
    QFile(aside).open(QIODevice::WriteOnly);
    const int notified = changes.count();
    EXPECT_THROW(damaged->quarantineUnsafeRecoveryJournal(at), FileError);
    // After the failed move the journal must go on refusing changes, since the damaged file is
    // still at its path.
    EXPECT_FALSE(damaged->loadedSafely());
    EXPECT_EQ(fileBytes(), "[{]");
    EXPECT_EQ(changes.count(), notified);
    QFile::remove(aside);

    // Returns the path of the moved file, so a caller can tell the user where it went.
    EXPECT_EQ(damaged->quarantineUnsafeRecoveryJournal(at), aside);
    EXPECT_EQ(changes.count(), notified + 1);
    // The same object becomes usable again with an empty list; it does not have to be reopened.
    EXPECT_TRUE(damaged->loadedSafely());
    EXPECT_FALSE(QFile::exists(path()));
    EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(path()), Indicator::none);
    // The first staging after the move creates a new journal file.
    damaged->stageIntent(irDecision(1, Action::trash));
    EXPECT_EQ(InboxResetJournal::load(path(), FileSystem::real()).intents.size(), 1);
}

// Whatever sits at the journal's path instead of a file counts as a damaged journal: it is
// never waited on or read whole, and it stays where it is until the user chooses to move it.
TEST_F(InboxResetJournalTest, HostileThingAtThePathIsDamagedAndStays)
{
    const QString folder = QFileInfo(path()).absolutePath();
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty folder, or what the last one planted would still occupy the
        // path.
        clearFolder(folder);
        // The size limit is handed over so that a case can be built around the largest file the
        // journal reads.
        plantHostile(c.kind, path(), InboxResetJournal::maximumFileBytes);
        RefusingFileSystem fs;
        // This case is refused by the injected file system and not by anything on disk, so the
        // path has to be named here.
        if (c.kind == HostileKind::refused)
            fs.refused = path();

        const auto loaded = InboxResetJournal::load(path(), fs);
        EXPECT_FALSE(loaded.safe);
        EXPECT_TRUE(loaded.intents.isEmpty());
        // The indicator takes only a path and does not see the injected file system, so the
        // refused case cannot be checked through it.
        if (c.kind != HostileKind::refused)
            EXPECT_EQ(InboxResetJournal::recoveryIndicatorOfFile(path()), Indicator::verification);
        struct stat st {};
        // lstat looks at the entry itself, so a link counts as present even when its target does
        // not exist.
        EXPECT_EQ(::lstat(QFile::encodeName(path()).constData(), &st), 0) << "left in place";
        // Loading alone must not move anything aside; that happens only when quarantine is asked
        // for.
        EXPECT_TRUE(setAsideNames(path()).isEmpty());
        EXPECT_TRUE(StoreNotices::take().isEmpty()) << "no notice of a reset that did not happen";
    }
}

// The cap sits far above the largest journal the product writes: 150 records with long texts
// in every field a message brings.
TEST_F(InboxResetJournalTest, FullJournalOfLongRecordsIsFarUnderTheCap)
{
    const QString longText = QString(998, u'\u00E9'); // a mail header line's limit, all two-byte
    QList<InboxResetPendingIntent> full;
    // Uses the journal's own limit, so the test grows with it.
    for (int n = 0; n < InboxResetJournal::maximumIntents; ++n) {
        InboxResetPendingIntent i = irIntent(n, Action::archive, irMoved(irMessage(n), longText, n + 1000));
        InboxResetMessage& m = i.decision.message;
        m.subject = m.sender = m.accountName = longText;
        // The number keeps the Message-IDs distinct even though the long part is the same.
        m.rfcMessageID = longText + QString::number(n);
        i.currentLocator->accountName = longText;
        // The place must name the same Message-ID as the message, or the loader would reject the
        // record as belonging to another one.
        i.currentLocator->rfcMessageID = m.rfcMessageID;
        full << i;
    }
    writeFile(InboxResetJournal::encode(full));
    const auto loaded = InboxResetJournal::load(path(), FileSystem::real());
    ASSERT_TRUE(loaded.safe);
    EXPECT_EQ(loaded.intents, full);
    // Demands a margin of four. Seven long texts of 998 two-byte characters are 13972 bytes a
    // record, so 150 records hold about 2.1 million bytes of text in UTF-8, before keys and other
    // fields.
    EXPECT_LT(QFileInfo(path()).size() * 4, InboxResetJournal::maximumFileBytes);
}

// The same fixture over a file system that refuses each move; open() picks it up through the
// virtual function.
class InboxResetJournalFailingMove : public InboxResetJournalTest {
protected:
    FileSystem& fileSystem() override { return refusing; }
    RefusingMoves refusing;
};

TEST_F(InboxResetJournalFailingMove, FailedMoveKeepsTheUnsafeState)
{
    // Valid JSON but not a list, which is enough to count as damaged.
    writeFile("{}");
    auto damaged = open();
    EXPECT_THROW(damaged->quarantineUnsafeRecoveryJournal(QDateTime::currentDateTimeUtc()), FileError);
    // The journal may call itself safe only once the file has really been moved.
    EXPECT_FALSE(damaged->loadedSafely());
    EXPECT_THROW(damaged->replacePendingIntents({}), InboxResetIntentJournalError);
    EXPECT_EQ(fileBytes(), "{}");
}

TEST_F(InboxResetJournalTest, LiveLocationFollowsTheDataFolder)
{
    EXPECT_EQ(InboxResetJournal::liveIntentJournalURL(),
              temp.file(u"XDG_DATA_HOME/Quorvane/inbox_reset_intents.json"_qs));
    // Without a file there is nothing pending.
    EXPECT_EQ(InboxResetJournal::liveRecoveryIndicator(), Indicator::none);
    QDir().mkpath(temp.file(u"XDG_DATA_HOME/Quorvane"_qs));
    // A list whose only element is not a record, so the file is damaged although the outer form is
    // right.
    temp.write(u"XDG_DATA_HOME/Quorvane/inbox_reset_intents.json"_qs, "[1]");
    EXPECT_EQ(InboxResetJournal::liveRecoveryIndicator(), Indicator::verification);
}

} // namespace

namespace {

TEST(InboxResetBackendMutationJson, UnknownFailureIsRefused)
{
    const InboxResetMessage m = irMessage(1);
    // Casts every number from zero up to mutationFailed, so a failure declared after that one
    // would need a new upper bound here.
    for (int f = 0; f <= static_cast<int>(InboxResetBackendFailure::mutationFailed); ++f) {
        const InboxResetBackendMutation row{m.id(), std::nullopt, static_cast<InboxResetBackendFailure>(f), u"x"_qs};
        EXPECT_EQ(json(row).get<InboxResetBackendMutation>(), row);
    }
    // A place without a failure is how a successful move is reported, so both must survive the
    // round trip.
    const InboxResetBackendMutation placed{m.id(), irMoved(m, u"Archive"_qs, 4), std::nullopt, std::nullopt};
    EXPECT_EQ(json(placed).get<InboxResetBackendMutation>(), placed);
    // Never read as "no failure", which with a place would mean success.
    json unknown = json(placed);
    // A failure name that this code does not know must raise an error instead of being dropped.
    unknown["failure"] = "movedSomewhere";
    EXPECT_THROW(unknown.get<InboxResetBackendMutation>(), JsonDecodeError);
}

// The indicator the panel and menus read follows each write of the live journal from what
// was written, without reading the file back: a file spoiled behind the journal's back
// changes nothing until the journal writes again.
TEST_F(InboxResetJournalTest, LiveIndicatorFollowsWritesWithoutReadingTheFile)
{
    const std::optional<QString> live = InboxResetJournal::liveIntentJournalURL();
    ASSERT_TRUE(live);
    // Opened on the live path, because the live indicator follows only the journal stored there.
    auto journal = open(live);
    // Only the first and last steps can expose a read of the file: spoiled content would give
    // verification, which is also what the middle step expects.
    const struct {
        const char* name;
        QList<InboxResetPendingIntent> intents;
        Indicator indicator;
    } steps[] = {
        {"accepted without place", {irIntent(1, Action::archive, std::nullopt, false, true)}, Indicator::review},
        {"certain without place", {irIntent(1, Action::archive, std::nullopt, false, false)}, Indicator::verification},
        {"emptied", {}, Indicator::none},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Replacing does not compare the file with memory first as staging does, so the next step
        // can write over the spoiled content.
        journal->replacePendingIntents(step.intents);
        QFile spoiled(*live);
        ASSERT_TRUE(spoiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
        spoiled.write("not json");
        // Closing flushes the bad content, so it is really on disk before the indicator is asked.
        spoiled.close();
        EXPECT_EQ(InboxResetJournal::liveRecoveryIndicator(), step.indicator);
    }
}

} // namespace
