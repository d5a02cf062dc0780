/*
 * Checks how much time assisted work saves, from one attempt up to the text shown to the user.
 * Attempts gather in a tracker under a session key; when the session closes, the tracker hands
 * them to a ledger, which adds the saving to a running total and writes it to a JSON file. The
 * arithmetic, the ledger and the tracker are tested in that order, so later expected numbers build
 * on the baselines fixed at the top. The ledger tests share a temporary folder and one file path,
 * and the ledger reads that file when it is constructed, so a test must put the contents in place
 * first.
 */
#include "records/TimeSavedEstimator.h"
#include "records/TimeSavedLedger.h"
#include "records/TimeSavedSessionTracker.h"

#include "TempDir.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "foundation/StoreSafety.h"
#include "support/HostileFiles.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvane {
namespace {

using test::TempDir;
using Kind = TimeSavedEstimator::Kind;
using Outcome = TimeSavedEstimator::Outcome;
using Record = TimeSavedEstimator::Record;
using DisplayUnit = TimeSavedEstimator::DisplayUnit;

Record attempt(const QString& session, Kind kind, double seconds, Outcome outcome)
{
    return Record{session, kind, seconds, outcome};
}

// A session saves the largest baseline among its used kinds, minus the seconds of its attempts
// whatever their outcome, and not less than zero. With a reply baseline of 120, the second case
// gives 120 - (20 + 30 + 25) = 45. Attempts are grouped by session name and not by position: in
// the case with three sessions, "a" appears first and last and yields 120 - 20 - 10 = 90.
TEST(TimeSavedEstimatorTest, SavingFormula)
{
    struct Case {
        const char* name;
        QList<Record> records;
        double saved;
    };
    const Case cases[] = {
        {"one used reply of 20 s", {attempt("s", Kind::reply, 20, Outcome::used)}, 100},
        {"every attempt's time counts, used or not",
         {attempt("s", Kind::reply, 20, Outcome::discarded), attempt("s", Kind::reply, 30, Outcome::failed),
          attempt("s", Kind::reply, 25, Outcome::used)},
         45},
        {"nothing used saves nothing",
         {attempt("s", Kind::reply, 5, Outcome::discarded), attempt("s", Kind::reply, 5, Outcome::discarded)},
         0},
        {"largest baseline among used kinds",
         {attempt("s", Kind::improveDraft, 0, Outcome::used), attempt("s", Kind::translate, 0, Outcome::used),
          attempt("s", Kind::summarize, 0, Outcome::discarded)},
         180},
        {"a discarded kind's baseline does not count",
         {attempt("s", Kind::improveDraft, 0, Outcome::used), attempt("s", Kind::translate, 0, Outcome::discarded)},
         45},
        {"negative time counts as zero", {attempt("s", Kind::reply, -50, Outcome::used)}, 120},
        {"spent beyond the baseline saves zero", {attempt("s", Kind::improveDraft, 60, Outcome::used)}, 0},
        {"sessions add up, each on its own",
         {attempt("a", Kind::reply, 20, Outcome::used), attempt("b", Kind::summarize, 10, Outcome::used),
          attempt("c", Kind::freeform, 90, Outcome::used), attempt("a", Kind::reply, 10, Outcome::discarded)},
         90 + 80},
        {"the compose expansion's baseline", {attempt("s", Kind::veskCompose, 0, Outcome::used)}, 120},
        {"nothing at all", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TimeSavedEstimator::totalSavedSeconds(c.records), c.saved) << c.name;
}

TEST(TimeSavedEstimatorTest, DisplayUnit)
{
    // The values sit on the rounding edges. 30 s is half a minute and rounds up to 1, while 90 s
    // is 1.5 minutes and becomes 2. The switch to hours looks at the seconds before rounding, so
    // 3599 stays "60 minutes" and 3600 is 1.0 hours. Hours keep one decimal: 5580 / 360 = 15.5
    // tenths rounds up to 1.6, and 5579 falls just short. NaN needs its own case because a plain
    // "less than 30" comparison is false for it.
    const std::pair<double, DisplayUnit> cases[] = {
        {29.9, DisplayUnit::tooSmall()},
        {std::numeric_limits<double>::quiet_NaN(), DisplayUnit::tooSmall()},
        {-10, DisplayUnit::tooSmall()},
        {30, DisplayUnit::ofMinutes(1)},
        {89, DisplayUnit::ofMinutes(1)},
        {90, DisplayUnit::ofMinutes(2)},
        {3599, DisplayUnit::ofMinutes(60)},
        {3600, DisplayUnit::ofHours(1.0)},
        {5400, DisplayUnit::ofHours(1.5)},
        {5579, DisplayUnit::ofHours(1.5)},
        {5580, DisplayUnit::ofHours(1.6)},
    };
    for (const auto& [seconds, expected] : cases) {
        const DisplayUnit got = TimeSavedEstimator::displayUnit(seconds);
        EXPECT_EQ(got.unit, expected.unit) << seconds;
        EXPECT_EQ(got.minutes, expected.minutes) << seconds;
        EXPECT_DOUBLE_EQ(got.hours, expected.hours) << seconds;
    }
}

TEST(TimeSavedEstimatorTest, KindsReadOnlyTheirOwnNames)
{
    // A kind added to allKinds is covered here without further edits. Lookup is case-sensitive,
    // and an unknown name gives nullopt instead of a default kind.
    for (Kind kind : TimeSavedEstimator::allKinds)
        EXPECT_EQ(TimeSavedEstimator::kindFromRawValue(TimeSavedEstimator::rawValue(kind)), kind);
    EXPECT_EQ(TimeSavedEstimator::kindFromRawValue(QStringLiteral("Reply")), std::nullopt);
    EXPECT_EQ(TimeSavedEstimator::kindFromRawValue(QString()), std::nullopt);
}

// These hashes are stored in the ledger file and compared again in later runs. A change in the
// algorithm, the letter case or the padding would keep old entries from matching, and sessions
// already counted would count twice.
TEST(TimeSavedLedgerTest, SessionHashIsFnv1aInUpperCaseHex)
{
    const std::pair<QString, QString> vectors[] = {
        {QString(), QStringLiteral("CBF29CE484222325")},
        {QStringLiteral("a"), QStringLiteral("AF63DC4C8601EC8C")},
        {QStringLiteral("foobar"), QStringLiteral("85944171F73967E8")},
        // UTF-8 bytes, not UTF-16 units: "é" is C3 A9.
        {QStringLiteral("\u00e9"), TimeSavedLedger::stableHash(QString::fromUtf8("\xc3\xa9"))},
    };
    for (const auto& [id, hash] : vectors)
        EXPECT_EQ(TimeSavedLedger::stableHash(id), hash) << id.toStdString();

    // No leading zeros: the text is as long as the value needs.
    for (int i = 0; i < 2000; ++i) {
        const QString hash = TimeSavedLedger::stableHash(QString::number(i));
        ASSERT_FALSE(hash.startsWith(QLatin1Char('0'))) << i;
        ASSERT_EQ(hash, hash.toUpper());
        // A 64-bit value needs at most 16 hex digits.
        ASSERT_LE(hash.size(), 16);
    }
}

class TimeSavedLedgerFileTest : public ::testing::Test {
protected:
    QString path() const { return dir.file(QStringLiteral("timesaved.json")); }
    // Decodes the file afresh at each call, so comparing it with state() shows that memory and
    // disk agree.
    TimeSavedLedger::Stored stored() const { return decodeJson<TimeSavedLedger::Stored>(dir.read("timesaved.json")); }
    // With the default 20 s, one such session saves 120 - 20 = 100 seconds.
    static QList<Record> usedReply(const QString& session, double seconds = 20)
    {
        return {attempt(session, Kind::reply, seconds, Outcome::used)};
    }

    TempDir dir;
};

TEST_F(TimeSavedLedgerFileTest, CountsEachSessionOnceWithinTheLast500)
{
    TimeSavedLedger ledger(path());
    ledger.finalize(usedReply(QStringLiteral("first")));
    // On its own this call would save 120 s. The session is already known, so it is dropped whole:
    // the total stays 100 and is not raised to the better figure.
    ledger.finalize(usedReply(QStringLiteral("first"), 0));
    EXPECT_EQ(ledger.state().countedSessions, 1);
    EXPECT_DOUBLE_EQ(ledger.state().totalSavedSeconds, 100);
    EXPECT_EQ(stored(), ledger.state());

    // A full window from an earlier run, "first" its oldest entry.
    TimeSavedLedger::Stored full{1, 1000, 500, {TimeSavedLedger::stableHash(QStringLiteral("first"))}};
    for (int i = 1; i < 500; ++i)
        full.recentSessionHashes << TimeSavedLedger::stableHash(QStringLiteral("other-%1").arg(i));
    dir.write("timesaved.json", encodeJson(full));
    TimeSavedLedger reopened(path());
    EXPECT_EQ(reopened.state(), full);
    // A repeat does not move the session to the newest end of the list. If it did, "newer" would
    // push out other-1 instead of "first", and the count below would stop at 501.
    reopened.finalize(usedReply(QStringLiteral("first")));
    EXPECT_EQ(reopened.state().countedSessions, 500) << "still inside the window";

    // "newer" evicts "first", and "first", now unknown, evicts other-1. Both count, so the total
    // is 1000 + 100 + 100 = 1200 and the oldest hash left is other-2.
    reopened.finalize(usedReply(QStringLiteral("newer")));
    reopened.finalize(usedReply(QStringLiteral("first")));
    EXPECT_EQ(reopened.state().countedSessions, 502) << "pushed out by 500 newer sessions, counted again";
    EXPECT_DOUBLE_EQ(reopened.state().totalSavedSeconds, 1200);

    const TimeSavedLedger::Stored onDisk = stored();
    EXPECT_EQ(onDisk, reopened.state());
    EXPECT_EQ(onDisk.recentSessionHashes.size(), 500);
    EXPECT_EQ(onDisk.recentSessionHashes.first(), TimeSavedLedger::stableHash(QStringLiteral("other-2")));
    EXPECT_EQ(onDisk.recentSessionHashes.last(), TimeSavedLedger::stableHash(QStringLiteral("first")));
}

TEST_F(TimeSavedLedgerFileTest, SessionsThatSaveNothingAreNeitherCountedNorRemembered)
{
    // Three ways to save nothing: no attempt was used, 300 s spent exceeds the improveDraft
    // baseline of 45, and there are no attempts at all. If such a session were remembered, its
    // later real saving would be lost as a duplicate.
    TimeSavedLedger ledger(path());
    ledger.finalize({attempt("s", Kind::reply, 10, Outcome::discarded)});
    ledger.finalize({attempt("s", Kind::improveDraft, 300, Outcome::used)});
    ledger.finalize({});
    EXPECT_EQ(ledger.state(), TimeSavedLedger::Stored{});
    EXPECT_FALSE(QFile::exists(path())) << "nothing to write";

    // Not remembered: the same session counts once it does save time.
    ledger.finalize(usedReply(QStringLiteral("s")));
    EXPECT_EQ(ledger.state().countedSessions, 1);
}

TEST_F(TimeSavedLedgerFileTest, UnreadableFilesLoadEmptyAndAreReplacedByTheNextWrite)
{
    // A missing key or a value of the wrong type rejects the file as a whole; the fields that
    // could be read are not kept, so the 50 seconds do not survive.
    const QByteArray files[] = {
        R"({"version":1,"totalSavedSeconds":50,"countedSessions":1})", // a key missing
        R"({"version":1,"totalSavedSeconds":"50","countedSessions":1,"recentSessionHashes":[]})",
        "not json",
        "",
    };
    for (const QByteArray& bytes : files) {
        dir.write("timesaved.json", bytes);
        TimeSavedLedger ledger(path());
        EXPECT_EQ(ledger.state(), TimeSavedLedger::Stored{}) << bytes.toStdString();
        ledger.finalize(usedReply(QStringLiteral("s")));
        EXPECT_EQ(stored().countedSessions, 1) << bytes.toStdString();
    }

    // An unknown key is tolerated, in contrast to a missing one: the known fields load and "extra"
    // is ignored.
    dir.write("timesaved.json",
              R"({"version":1,"totalSavedSeconds":50.5,"countedSessions":2,"recentSessionHashes":["AB"],"extra":true})");
    EXPECT_EQ(TimeSavedLedger(path()).state(), (TimeSavedLedger::Stored{1, 50.5, 2, {QStringLiteral("AB")}}));
}

// Whatever sits at the ledger's path instead of a file: the ledger opens at once, empty and
// writing again, the thing is kept aside unchanged and the user is told.
TEST_F(TimeSavedLedgerFileTest, HostileThingAtThePathIsSetAside)
{
    for (const test::HostileCase& c : test::hostileCases()) {
        if (c.kind == test::HostileKind::refused)
            continue; // the ledger reads through the real file system only
        SCOPED_TRACE(c.name);
        // The previous round leaves its ledger file in the same folder, which would get in the way
        // of the next planted thing.
        test::clearFolder(dir.path());
        const test::Planted planted = test::plantHostile(c.kind, path(), StoreCaps::smallStore);
        TimeSavedLedger ledger(path());
        EXPECT_EQ(ledger.state(), TimeSavedLedger::Stored{});
        // Checked before finalize, so that what it sees comes from opening the ledger alone and
        // not from a later write.
        test::expectSetAside(planted);
        ledger.finalize(usedReply(QStringLiteral("s")));
        EXPECT_EQ(stored().countedSessions, 1);
    }
}

TEST_F(TimeSavedLedgerFileTest, ResetWritesTheEmptyState)
{
    TimeSavedLedger ledger(path());
    ledger.finalize(usedReply(QStringLiteral("s")));
    // Unlike a session that saves nothing, a reset does write, so the old total cannot come back
    // at the next start. Comparing parsed JSON leaves key order, spacing and 0 versus 0.0 out of
    // the test.
    ledger.reset();
    EXPECT_EQ(ledger.state(), TimeSavedLedger::Stored{});
    EXPECT_EQ(nlohmann::json::parse(dir.read("timesaved.json").toStdString()),
              nlohmann::json::parse(R"({"version":1,"totalSavedSeconds":0,"countedSessions":0,"recentSessionHashes":[]})"));
}

TEST_F(TimeSavedLedgerFileTest, AFailedWriteKeepsTheTotalInMemory)
{
    // The location becomes a folder once the ledger is open: every write fails.
    TimeSavedLedger ledger(path());
    // This works because opening a ledger creates no file, so the path is still free for a folder.
    // The isDir check at the end shows that the failed write did not replace it.
    QDir().mkpath(path());
    ledger.finalize(usedReply(QStringLiteral("s")));
    EXPECT_EQ(ledger.state().countedSessions, 1);
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(TimeSavedLedgerFileTest, LocalizedQuantity)
{
    installTranslations();
    // A default-constructed QLocale captures the current default, which is global to the process
    // and must be put back for later tests. The loop uses EXPECT and not ASSERT because an early
    // return would skip that step.
    const QLocale previous;
    struct Case {
        double seconds;
        QLocale locale;
        std::optional<QString> text;
    };
    // Below 30 s there is no text at all. The locale shapes only the number, with a decimal comma
    // in German and grouping in US English, while the words stay the same. 12345678 / 3600 is
    // about 3429.36, shown as 3,429.4.
    const Case cases[] = {
        {25, QLocale::c(), std::nullopt},
        {90, QLocale::c(), QStringLiteral("2 min saved")},
        {3599, QLocale(QLocale::German, QLocale::Germany), QStringLiteral("60 min saved")},
        {5400, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("1.5 h saved")},
        {5580, QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1,6 h saved")},
        {12345678, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("3,429.4 h saved")},
    };
    for (const Case& c : cases) {
        TimeSavedLedger::Stored state;
        state.totalSavedSeconds = c.seconds;
        dir.write("timesaved.json", encodeJson(state));
        TimeSavedLedger ledger(path());
        // Set after the ledger is open: the text is formatted with the default locale in force at
        // the call.
        QLocale::setDefault(c.locale);
        EXPECT_EQ(ledger.localizedQuantity(), c.text) << c.seconds;
    }
    QLocale::setDefault(previous);
}

// A ledger in a temporary folder for the tracker's sessions.
class TimeSavedTrackerTest : public TimeSavedLedgerFileTest {
protected:
    // The order matters: the tracker works on this ledger, so the ledger must be built first and
    // destroyed last. The folder behind path() belongs to the base class and exists before both.
    TimeSavedLedger ledger{path()};
    TimeSavedSessionTracker tracker{ledger};

    QList<Outcome> outcomes() const
    {
        QList<Outcome> out;
        for (const Record& r : tracker.attempts())
            out << r.outcome;
        return out;
    }
};

// A successful reply or translation starts as discarded and needs markUsed to count, while a
// summary or a list of action items counts as used at once. A failed attempt is failed for either
// group.
TEST_F(TimeSavedTrackerTest, AttemptOutcomesFollowTheKind)
{
    const std::tuple<Kind, bool, Outcome> cases[] = {
        {Kind::reply, true, Outcome::discarded},       {Kind::translate, true, Outcome::discarded},
        {Kind::summarize, true, Outcome::used},        {Kind::actionItems, true, Outcome::used},
        {Kind::summarize, false, Outcome::failed},     {Kind::reply, false, Outcome::failed},
    };
    for (const auto& [kind, succeeded, outcome] : cases) {
        tracker.begin(QStringLiteral("m"), kind);
        tracker.recordAttempt(3, succeeded);
        ASSERT_EQ(tracker.attempts().size(), 1);
        EXPECT_EQ(tracker.attempts().first(), (Record{QStringLiteral("m"), kind, 3, outcome}));
        // Each round uses the key "m". Without closing the session, the next begin would continue
        // it and the attempt count would be 2.
        tracker.finalizeIfNeeded();
    }
}

TEST_F(TimeSavedTrackerTest, AttemptsWithoutASessionOrKindAreIgnored)
{
    tracker.recordAttempt(5, true);
    EXPECT_TRUE(tracker.attempts().isEmpty());
    tracker.begin(QStringLiteral("m"), std::nullopt);
    tracker.recordAttempt(5, true);
    EXPECT_TRUE(tracker.attempts().isEmpty());
}

// The search runs back from the newest attempt, skips failed ones and marks a single attempt; the
// earlier success stays discarded. With only failures there is nothing to mark, and the failed
// outcome is left alone.
TEST_F(TimeSavedTrackerTest, MarkUsedTakesTheLastAttemptThatDidNotFail)
{
    tracker.begin(QStringLiteral("m"), Kind::reply);
    tracker.markUsed(); // nothing yet
    tracker.recordAttempt(5, true);
    tracker.recordAttempt(5, true);
    tracker.recordAttempt(5, false);
    tracker.markUsed();
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::discarded, Outcome::used, Outcome::failed}));

    tracker.begin(QStringLiteral("n"), Kind::reply);
    tracker.recordAttempt(5, false);
    tracker.markUsed();
    EXPECT_EQ(outcomes(), (QList<Outcome>{Outcome::failed}));
}

TEST_F(TimeSavedTrackerTest, SameKeyContinuesTheSessionNewKeyFinalizesIt)
{
    tracker.begin(QStringLiteral("m"), Kind::reply);
    tracker.recordAttempt(20, true);
    // The same key keeps the attempts and changes only the kind recorded from here on. Nothing
    // reaches the ledger yet.
    tracker.begin(QStringLiteral("m"), Kind::replyStyled); // a regeneration
    tracker.recordAttempt(30, true);
    tracker.markUsed();
    EXPECT_EQ(tracker.attempts().size(), 2);
    EXPECT_EQ(ledger.state().countedSessions, 0);

    tracker.begin(QStringLiteral("other"), Kind::summarize);
    EXPECT_TRUE(tracker.attempts().isEmpty());
    EXPECT_EQ(ledger.state().countedSessions, 1);
    // Only the second attempt was used, but the discarded one also cost time: 120 - (20 + 30) =
    // 70.
    EXPECT_DOUBLE_EQ(ledger.state().totalSavedSeconds, 120 - 50);
    EXPECT_EQ(ledger.state().recentSessionHashes, QStringList{TimeSavedLedger::stableHash(QStringLiteral("m"))});
    EXPECT_EQ(tracker.key(), QStringLiteral("other"));

    tracker.finalizeIfNeeded(); // no attempts: nothing handed in, the session closes
    EXPECT_EQ(tracker.key(), std::nullopt);
    EXPECT_EQ(tracker.kind(), std::nullopt);
    EXPECT_EQ(ledger.state().countedSessions, 1);
}

// Panel action names are a separate set from the kinds: "extractActions" gives actionItems, while
// "actionItems" itself is not an action. veskCompose exists as a kind but cannot be reached from a
// panel action.
TEST(TimeSavedTrackerKindTest, PanelActionsMapToKinds)
{
    const std::pair<const char*, std::optional<Kind>> cases[] = {
        {"reply", Kind::reply},           {"replyStyled", Kind::replyStyled}, {"summarize", Kind::summarize},
        {"extractActions", Kind::actionItems}, {"translate", Kind::translate}, {"improveDraft", Kind::improveDraft},
        {"freeform", Kind::freeform},     {"veskCompose", std::nullopt},      {"actionItems", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [action, kind] : cases)
        EXPECT_EQ(TimeSavedSessionTracker::kind(QString::fromLatin1(action)), kind) << action;
}

} // namespace
} // namespace quorvane
