/*
 * Checks the voice preferences of a sending account and the store that keeps them in a JSON file.
 * The first tests work on the record alone: how normalize() bounds its fields and how the record
 * turns into prompt text. The store tests share a fixture with a temporary folder, a fake clock
 * and a file system that can be told to fail. They follow a record from update() to disk and back,
 * then cover unreadable files, failed writes and wipes, the sample generation and change notices.
 * A store reads its file when it is constructed, so a test plants files and load failures before
 * opening it.
 */
#include "style/VoicePreferences.h"

#include "FakeClock.h"
#include "SampleStoreFixtures.h"
#include "TempDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "foundation/NotificationCenter.h"
#include "foundation/StoreSafety.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <QFile>

namespace quorvane {
namespace {

using test::FaultyFileSystem;
using test::maskedNames;
using test::TempDir;

// One row: input changes a default record, normalize() runs once, and check looks at the result.
struct NormalizeCase {
    const char* name;
    std::function<void(VoiceAccountPreferences&)> input;
    std::function<void(const VoiceAccountPreferences&)> check;
};

TEST(VoiceAccountPreferences, NormalizeBoundsEveryField)
{
    const QString greeting100 = QString(100, u'g');
    // Holds "phrase 0" to "phrase 40". The limit is 40, so the result must be the first forty in
    // their order, with "phrase 40" dropped.
    QStringList fortyOne;
    for (int i = 0; i < 41; ++i)
        fortyOne << QStringLiteral("phrase %1").arg(i);
    // Limits count visible characters. In the accent row, 79 letters plus an "e" with two
    // combining accents make 80 characters, so both accents stay and only "x" goes. Trimming also
    // follows the cut: 79 letters, a space and "xyz" are cut to 80, and the space now at the end
    // is removed, leaving 79. Phrases compare without regard to case, accents or outer spaces, and
    // the first spelling is kept.
    const NormalizeCase cases[] = {
        {"greeting made one line", [](auto& p) { p.preferredGreeting = QStringLiteral("  Hi\r\nthere \n\n  you  "); },
         [](const auto& p) { EXPECT_EQ(p.preferredGreeting, QStringLiteral("Hi there you")); }},
        {"greeting cut at 80", [&](auto& p) { p.preferredGreeting = greeting100; },
         [](const auto& p) { EXPECT_EQ(p.preferredGreeting, QString(80, u'g')); }},
        {"a cut at a space leaves no trailing space", [](auto& p) { p.preferredGreeting = QString(79, u'g') + QStringLiteral(" xyz"); },
         [](const auto& p) { EXPECT_EQ(p.preferredGreeting, QString(79, u'g')); }},
        {"greeting cut by characters, not code units",
         [](auto& p) { p.preferredGreeting = QString(79, u'a') + QStringLiteral("e\u0301\u0301x"); },
         [](const auto& p) { EXPECT_EQ(p.preferredGreeting, QString(79, u'a') + QStringLiteral("e\u0301\u0301")); }},
        {"sliders clamped",
         [](auto& p) { p.brevity = 7; p.directness = -9; p.warmth = 1; },
         [](const auto& p) { EXPECT_EQ((std::array{p.brevity, p.directness, p.warmth}), (std::array<qint64, 3>{2, -2, 1})); }},
        {"phrases deduplicated ignoring case and spaces, empty dropped",
         [](auto& p) { p.neverUsePhrases = {QStringLiteral(" Per my email "), QString(), QStringLiteral("per MY émail"), QStringLiteral("per my mail"), QStringLiteral("  ")}; },
         [](const auto& p) { EXPECT_EQ(p.neverUsePhrases, (QStringList{QStringLiteral("Per my email"), QStringLiteral("per my mail")})); }},
        {"41st phrase dropped", [&](auto& p) { p.neverUsePhrases = fortyOne; },
         [&](const auto& p) { EXPECT_EQ(p.neverUsePhrases, fortyOne.mid(0, 40)); }},
        {"phrase cut at 120", [](auto& p) { p.neverUsePhrases = {QString(130, u'p')}; },
         [](const auto& p) { EXPECT_EQ(p.neverUsePhrases, QStringList{QString(120, u'p')}); }},
        {"exclusion beats pin",
         [](auto& p) { p.exemplarSampleIDs = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}; p.excludedSampleIDs = {QStringLiteral("b")}; },
         [](const auto& p) {
             // A sample that is both pinned and excluded loses the pin, and the exclusion list is
             // left as it was. The other pins keep their order.
             EXPECT_EQ(p.exemplarSampleIDs, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
             EXPECT_EQ(p.excludedSampleIDs, QStringList{QStringLiteral("b")});
         }},
        {"account trimmed only", [](auto& p) { p.account = QStringLiteral("  Ádám@Example.org\n"); },
         [](const auto& p) { EXPECT_EQ(p.account, QStringLiteral("Ádám@Example.org")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceAccountPreferences p;
        c.input(p);
        p.normalize();
        c.check(p);
    }
}

// A record with nothing set gives nullopt, so there is no header. A pinned or excluded sample
// gives the header alone, since sample IDs are never written into the text. Quotes and backslashes
// in user text are escaped with a backslash, which keeps each phrase inside its own quotes.
TEST(VoiceAccountPreferences, PromptInstructions)
{
    struct Case {
        const char* name;
        std::function<void(VoiceAccountPreferences&)> input;
        std::optional<QString> expected;
    };
    const QString header = QStringLiteral(
        "Explicit Dovud Ezovur controls for this sending account (these override inferred tendencies):");
    const Case cases[] = {
        {"nothing", [](auto&) {}, std::nullopt},
        {"exemplar only", [](auto& p) { p.exemplarSampleIDs = {QStringLiteral("x")}; }, header},
        {"excluded only", [](auto& p) { p.excludedSampleIDs = {QStringLiteral("x")}; }, header},
        {"escaping", [](auto& p) { p.preferredGreeting = QStringLiteral(R"(Hi "boss" \o/)"); },
         header + QStringLiteral("\n- Preferred greeting: \"Hi \\\"boss\\\" \\\\o/\"")},
        {"all lines",
         [](auto& p) {
             // The size of a slider picks the adverb and its sign picks the direction: 2 gives
             // "much more concise", -1 gives "somewhat softer and more diplomatic". A slider at 0
             // adds no line, as the rows that leave the sliders alone show.
             p.brevity = 2; p.directness = -1; p.warmth = -2;
             p.neverUsePhrases = {QStringLiteral("a \"b\""), QStringLiteral("c")};
         },
         header + QStringLiteral("\n- Brevity: much more concise\n- Directness: somewhat softer and more diplomatic"
                                 "\n- Warmth: much more reserved\n- Never use these phrases: \"a \\\"b\\\"\", \"c\"")},
        {"other slider words",
         [](auto& p) { p.brevity = -1; p.directness = 1; p.warmth = 1; },
         header + QStringLiteral("\n- Brevity: somewhat more detailed\n- Directness: somewhat more direct\n- Warmth: somewhat warmer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceAccountPreferences p;
        c.input(p);
        EXPECT_EQ(p.promptInstructions(), c.expected);
    }
}

// gtest builds a new fixture for each test, so folder, clock and failure rules start fresh. Stores
// opened in a test body are destroyed before these members, which they go on using.
class VoicePreferencesStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeClock clock{QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)};
    // Failure rules added after a store is opened still affect it, because the store works through
    // this same object.
    FaultyFileSystem fs;
    // The fixture does not create the "voice" folder, so a test that only opens a store and
    // updates it also covers making the folder.
    QString path() const { return dir.file(QStringLiteral("voice/voice_preferences.json")); }
    // Each call builds a new store, which loads whatever is on disk at that moment.
    std::unique_ptr<VoicePreferencesStore> open() { return std::make_unique<VoicePreferencesStore>(path(), fs, &clock); }
    // Reads what was saved, independent of any store's memory. EXPECT is used because ASSERT
    // macros return without a value and cannot stand in a function that returns one.
    nlohmann::json fileJson() const
    {
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return parseJson(f.readAll());
    }
};

TEST_F(VoicePreferencesStoreTest, VariantsOfAnAccountShareOneRecord)
{
    auto store = open();
    // The unknown account's default record is fresh and not stored.
    const auto fresh = store->preferences(QStringLiteral("Nobody@x.org"));
    EXPECT_EQ(fresh.updatedAt, clock.now());
    EXPECT_EQ(fresh.promptInstructions(), std::nullopt);
    EXPECT_FALSE(QFile::exists(path()));

    store->update(QStringLiteral("  Ádám@Example.org "), std::nullopt, [](auto& p) { p.warmth = 1; });
    const auto latest = store->update(QStringLiteral("ADAM@example.org"), std::nullopt, [](auto& p) { p.brevity = 1; });
    // The record keeps the spelling of the latest update, while the warmth set under the earlier
    // spelling survives.
    EXPECT_EQ(latest.account, QStringLiteral("ADAM@example.org"));
    EXPECT_EQ(latest.warmth, 1);
    EXPECT_EQ(store->preferences(QStringLiteral("adám@example.org ")), latest);
    EXPECT_EQ(fileJson()["accounts"].size(), 1u);
    EXPECT_TRUE(fileJson()["accounts"].contains("adam@example.org"));
    // A second store on the same path has only the file to go by, so equality shows that the whole
    // record survives saving and loading.
    EXPECT_EQ(VoicePreferencesStore(path(), fs, &clock).preferences(QStringLiteral("adam@example.org")), latest);
}

// Pins the exact text on disk, key order included. A change to the format has to be made in the
// golden file as well.
TEST_F(VoicePreferencesStoreTest, GoldenFileShapeAndKeyOrder)
{
    auto store = open();
    store->update(QStringLiteral("Ann@Example.org"), std::nullopt, [](auto& p) {
        p.preferredGreeting = QStringLiteral("Hello");
        p.brevity = 1;
        p.neverUsePhrases = {QStringLiteral("circle back")};
        p.exemplarSampleIDs = {QStringLiteral("e1")};
        p.excludedSampleIDs = {QStringLiteral("x1")};
    });
    QFile written(path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QFile golden(QStringLiteral(QUORVANE_TEST_DATA_DIR "/data/voice_preferences.golden.json"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Only whitespace at the two ends is ignored, such as a final newline in the golden file.
    // Spacing and order inside must match.
    EXPECT_EQ(written.readAll().trimmed().toStdString(), golden.readAll().trimmed().toStdString());
    // Mode 0600 lets only the file's owner read or write it.
    EXPECT_EQ(test::fileMode(path()), 0600);
}

struct LoadCase {
    const char* name;
    QByteArray file;
    QStringList keys;     // records loaded, by account key
    // Also decides whether a warning and a stored error are expected, since both go with moving
    // the file.
    bool setAside;        // the file was moved to the quarantine name
    QString account = {}; // the account of the first record, when checked
};

TEST_F(VoicePreferencesStoreTest, LoadingLayouts)
{
    // In the current layout the record's own account decides the key, so "whatever" is ignored and
    // "Ann" gives "ann". In a map by name the name fills in for a missing account. "accounts"
    // without a version, or a version without "accounts", is not taken for such a map but is set
    // aside. A null field is accepted, while one of the wrong type rejects the file.
    const LoadCase cases[] = {
        {"current", R"({"schemaVersion":1,"accounts":{"whatever":{"account":"Ann","brevity":null}}})", {"ann"}, false, "Ann"},
        {"schema 2", R"({"schemaVersion":2,"accounts":{}})", {}, true},
        {"lone accounts key", R"({"accounts":{}})", {}, true},
        {"version without accounts", R"({"schemaVersion":1})", {}, true},
        {"wrong type", R"({"schemaVersion":1,"accounts":{"a":{"brevity":"x"}}})", {}, true},
        {"map by name, empty account takes the name", R"({"Bob":{"warmth":1}})", {"bob"}, false, "Bob"},
        {"bare array, later case variant wins", R"([{"account":"Cy","warmth":1},{"account":"CY","warmth":2}])", {"cy"}, false, "CY"},
        {"not JSON", "{{", {}, true},
        {"a number", "3", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each row keeps the directory listing below free of files from earlier rows.
        TempDir local;
        const QString file = local.write(QStringLiteral("voice_preferences.json"), c.file);
        VoicePreferencesStore store(file, fs, &clock);
        QStringList keys;
        // Hands over the loaded records as they are. Going through preferences() would not show
        // what was loaded, as it returns a default record for an unknown account.
        store.withLockedPreferences([&](const auto& records) {
            for (const auto& r : records)
                keys << VoiceAccountPreferences::accountKey(r.account);
            if (!records.isEmpty() && !c.account.isEmpty()) {
                EXPECT_EQ(records.front().account, c.account);
            }
        });
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(store.loadRecoveryWarning(), c.setAside);
        EXPECT_EQ(store.persistenceError() != nullptr, c.setAside);
        // Moving the bad file away keeps its content and frees the path, so saving may go on even
        // though the load failed.
        EXPECT_FALSE(store.writesBlocked());
        // The random part of the quarantine name is masked to make it comparable. The full listing
        // also shows that opening a store does not write a new file in place of the one set aside.
        EXPECT_EQ(maskedNames(local.path()),
                  c.setAside ? QStringList{QStringLiteral("voice_preferences.unreadable-UUID.json")}
                             : QStringList{QStringLiteral("voice_preferences.json")});
    }
}

TEST_F(VoicePreferencesStoreTest, SetAsideFileIsRewrittenAsVersionOne)
{
    dir.write(QStringLiteral("voice/voice_preferences.json"), R"({"schemaVersion":2,"accounts":{}})");
    auto store = open();
    try {
        // rethrow_exception never returns, so no extra failure line is needed after it. An
        // exception of another type leaves the test and is reported as a failure.
        std::rethrow_exception(store->persistenceError());
    } catch (const JsonDecodeError& e) {
        EXPECT_EQ(e.reason(), "Unsupported VoicePreferences schema 2");
    }
    // An empty change function still saves the record. This first good save writes the version 1
    // file and clears the recovery warning.
    store->update(QStringLiteral("a"), std::nullopt, {});
    EXPECT_EQ(fileJson()["schemaVersion"], 1);
    EXPECT_FALSE(store->loadRecoveryWarning());
}

// Whatever sits at the file's path instead of a file: the store opens at once, empty and
// saving again, the thing is kept aside unchanged and the user is told.
TEST_F(VoicePreferencesStoreTest, HostileThingAtThePathIsSetAside)
{
    for (const test::HostileCase& c : test::hostileCases()) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so what the previous case left there, its set-aside copy
        // included, has to go first.
        test::clearFolder(QFileInfo(path()).path());
        const test::Planted planted = test::plantHostile(c.kind, path(), StoreCaps::smallStore);
        test::RefusingFileSystem refusing;
        // Only this kind depends on the file system refusing the path. For the others the refusal
        // stays unset and the planted thing itself is the obstacle.
        if (c.kind == test::HostileKind::refused)
            refusing.refused = path();

        VoicePreferencesStore store(path(), refusing, &clock);
        EXPECT_TRUE(store.loadRecoveryWarning());
        EXPECT_FALSE(store.writesBlocked());
        test::expectSetAside(planted);
        // Saving must work at once in the same store, which shows that the path is free again.
        store.update(QStringLiteral("a"), std::nullopt, {});
        EXPECT_EQ(fileJson()["schemaVersion"], 1);
    }
}

TEST_F(VoicePreferencesStoreTest, UnmovableUnreadableFileBlocksUpdates)
{
    dir.write(QStringLiteral("voice/voice_preferences.json"), "{{");
    // The rule has to be in place before open(), because the attempt to move the unreadable file
    // happens while the store loads.
    fs.failWhen(QStringLiteral("move .*"));
    auto store = open();
    EXPECT_TRUE(store->writesBlocked());
    // The update fails with the decode error from loading, not with the failed move. Saving here
    // would overwrite the only copy of the content, and the last lines check that its bytes are
    // unchanged.
    EXPECT_THROW(store->update(QStringLiteral("a"), std::nullopt, {}), JsonDecodeError);
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{{");
}

// The generation lets a caller detect that the samples changed after it read them. A locked call
// that returns adds one, a call whose body throws adds nothing, and a wipe adds one even if it
// fails. Plain updates do not count: the two accepted below leave it at 1, so the next wipe makes
// it 2.
TEST_F(VoicePreferencesStoreTest, SampleGenerationCountsCommitsAndWipes)
{
    auto store = open();
    EXPECT_EQ(store->sampleGeneration(), 0u);
    EXPECT_EQ(store->withLockedPreferences([](const auto&) { return 5; }), 5);
    EXPECT_EQ(store->sampleGeneration(), 1u);
    EXPECT_THROW(store->withLockedPreferences([](const auto&) -> int { throw std::runtime_error("body"); }),
                 std::runtime_error);
    EXPECT_EQ(store->sampleGeneration(), 1u);

    // A decision on a list read before the commit is refused; one without a generation is not.
    EXPECT_THROW(store->update(QStringLiteral("a"), 0, [](auto& p) { p.exemplarSampleIDs = {QStringLiteral("s")}; }),
                 VoicePreferencesError);
    // The update carried generation 0 while the store was at 1. It was refused before its change
    // reached the record, so the list is still empty.
    EXPECT_EQ(store->preferences(QStringLiteral("a")).exemplarSampleIDs, QStringList());
    EXPECT_NO_THROW(store->update(QStringLiteral("a"), 1, {}));
    EXPECT_NO_THROW(store->update(QStringLiteral("a"), std::nullopt, {}));

    store->clearVerified();
    EXPECT_EQ(store->sampleGeneration(), 2u);
    fs.failWhen(QStringLiteral("remove voice_preferences.json"));
    // Writes a file again after the wipe, so that the next wipe has something to remove and runs
    // into the failure rule.
    store->update(QStringLiteral("a"), std::nullopt, {});
    EXPECT_THROW(store->clearVerified(), FileError);
    EXPECT_EQ(store->sampleGeneration(), 3u);
}

// A failed wipe may leave old preferences on disk although memory is already empty. Updates are
// refused from then on, with a file error, until a later wipe succeeds.
TEST_F(VoicePreferencesStoreTest, FailedWipeBlocksUpdatesUntilAWipeSucceeds)
{
    auto store = open();
    store->update(QStringLiteral("a"), std::nullopt, [](auto& p) { p.warmth = 2; });
    fs.failWhen(QStringLiteral("remove voice_preferences.json"));
    EXPECT_THROW(store->clearVerified(), FileError);
    EXPECT_EQ(store->preferences(QStringLiteral("a")).warmth, 0); // memory cleared anyway
    EXPECT_TRUE(store->loadRecoveryWarning());
    EXPECT_THROW(store->update(QStringLiteral("a"), std::nullopt, {}), FileError);
    // Lets the file system remove files again. The wipe is then repeated before the next update is
    // tried.
    fs.failing.clear();
    store->clearVerified();
    EXPECT_NO_THROW(store->update(QStringLiteral("a"), std::nullopt, {}));
}

// A wipe takes the store's own file and the copies named "voice_preferences.unreadable-" plus any
// ending, here "1" and "2". Neighbours such as "index.json" and the ".bak" file stay, so the
// folder itself cannot simply be deleted.
TEST_F(VoicePreferencesStoreTest, WipeRemovesOnlySetAsideCopies)
{
    dir.write(QStringLiteral("voice/voice_preferences.unreadable-1.json"), "x");
    dir.write(QStringLiteral("voice/voice_preferences.unreadable-2.json"), "x");
    dir.write(QStringLiteral("voice/voice_preferences.json.bak"), "x");
    dir.write(QStringLiteral("voice/index.json"), "x");
    auto store = open();
    store->update(QStringLiteral("a"), std::nullopt, {});
    store->clearVerified();
    EXPECT_EQ(maskedNames(dir.file(QStringLiteral("voice"))),
              (QStringList{QStringLiteral("index.json"), QStringLiteral("voice_preferences.json.bak")}));
}

TEST_F(VoicePreferencesStoreTest, ChangesAreAnnouncedAfterTheLockIsReleased)
{
    auto store = open();
    QList<QVariantMap> seen;
    // With delivery on the posting thread, the observer runs inside update() and clearVerified()
    // before they return. Its call back into the store therefore proves that the lock is already
    // free.
    auto observer = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(VoicePreferencesStore::changedNotification), nullptr, NotificationDelivery::PostingThread,
        [&](const Notification& n) {
            seen << n.userInfo;
            store->preferences(QStringLiteral("a")); // would deadlock under the lock
        });
    store->update(QStringLiteral(" Ádám "), std::nullopt, {});
    store->clearVerified();
    // The lines below index into the list, so a wrong number of notices has to end the test here.
    ASSERT_EQ(seen.size(), 2);
    // The notice carries the folded key and not the spelling passed in: " Ádám " arrives as
    // "adam". A wipe concerns every account, so its notice names none.
    EXPECT_EQ(seen[0].value(QStringLiteral("account")).toString(), QStringLiteral("adam"));
    EXPECT_FALSE(seen[1].contains(QStringLiteral("account")));
}

TEST_F(VoicePreferencesStoreTest, FailedWriteKeepsMemory)
{
    auto store = open();
    store->update(QStringLiteral("a"), std::nullopt, [](auto& p) { p.warmth = 1; });
    // A folder where the temporary file would go makes the atomic write fail.
    QFile::remove(path());
    // Puts a folder under the store file's own name, so the new content cannot take that place.
    QDir().mkpath(path());
    EXPECT_THROW(store->update(QStringLiteral("a"), std::nullopt, [](auto& p) { p.warmth = 2; }), FileError);
    // The failed update asked for 2, but memory still holds the last saved value, 1. The store
    // must not show a change that never reached the disk, and the error stays available to the
    // caller.
    EXPECT_EQ(store->preferences(QStringLiteral("a")).warmth, 1);
    EXPECT_NE(store->persistenceError(), nullptr);
}

} // namespace
} // namespace quorvane
