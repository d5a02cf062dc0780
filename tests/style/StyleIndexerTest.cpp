/*
 * Exercises the style indexer against real folders on disk: which stored style it loads at start,
 * how it replaces a generation, what it answers about recipients, and how it copes with damaged or
 * hostile files. Most tests write a folder through the fixture or a first indexer, then build
 * another indexer over it, because loading happens in the constructor. The later tests reach the
 * process-wide indexer through the functions it installs for other areas, and must run the event
 * loop until that indexer exists. Sample counts double as fingerprints that show which file an
 * answer came from.
 */
#include "style/StyleIndexer.h"

#include "SampleStoreFixtures.h"
#include "TempDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "foundation/Paths.h"
#include "foundation/StoreNotices.h"
#include "foundation/StoreSafety.h"
#include "support/HostileFiles.h"
#include "support/MainThreadProbe.h"
#include "mail/ComposeServices.h"
#include "style/CorrespondentDirectory.h"
#include "style/SignatureDetector.h"
#include "style/VoicePreferences.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvane {
namespace {

using test::FaultyFileSystem;
using test::maskedNames;
using test::TempDir;

// The greeting count follows the sample count, so two profiles with different counts differ in a
// nested map as well as in a plain number.
StyleProfile profile(qint64 samples, double words = 10, double formality = 0.5)
{
    StyleProfile p;
    p.sampleCount = samples;
    p.avgWordsPerEmail = words;
    p.formalityScore = formality;
    p.greetings.insert(QStringLiteral("hi"), samples);
    return p;
}

// The four parts have different counts (7, 3, 2, 4), so a mix-up between files shows in a
// comparison. The time ends in 250 ms because 1700000000.25 seconds is exact in a double, which
// lets tests compare times for equality after a trip through JSON.
StyleGenerationSnapshot snapshot(qint64 scope = 2, std::optional<QString> signature = QStringLiteral("-- \nAnn"))
{
    StyleGenerationSnapshot s;
    s.global = profile(7);
    s.recipients = {{QStringLiteral("bob@x.org"), profile(3)}};
    s.topics = {{QStringLiteral("budget"), profile(2)}};
    s.accounts = {{QStringLiteral("work"), profile(4)}};
    s.indexedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);
    s.learnedSignature = std::move(signature);
    s.accountScopeVersion = scope;
    return s;
}

// Fixture folders written without the indexer's writer, so a test controls every file.
struct DataFolder {
    TempDir dir;
    QString data() const { return dir.file(QStringLiteral("Quorvane")); }
    QString generation() const { return data() + QStringLiteral("/samples/style-generation"); }
    static QByteArray json(const nlohmann::json& j) { return encodeJson(j); }
    // Starts from an explicit object so that an empty map is written as {} and not as null.
    static nlohmann::json map(const StyleProfileMap& m)
    {
        nlohmann::json j = nlohmann::json::object();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            j[it.key().toStdString()] = it.value();
        return j;
    }
    void writeProfiles(const QString& folder, const StyleGenerationSnapshot& s) const
    {
        test::writeBytes(folder + QStringLiteral("/global.json"), json(s.global));
        test::writeBytes(folder + QStringLiteral("/recipients.json"), json(map(s.recipients)));
        test::writeBytes(folder + QStringLiteral("/topics.json"), json(map(s.topics)));
        test::writeBytes(folder + QStringLiteral("/accounts.json"), json(map(s.accounts)));
    }
    // Leaves the learned signature out of the meta file even when the snapshot has one. A test
    // that compares a generation written here with a snapshot must therefore use one without a
    // signature.
    void writeGeneration(const StyleGenerationSnapshot& s, qint64 generationVersion = 1) const
    {
        writeProfiles(generation() + QStringLiteral("/profiles"), s);
        test::writeBytes(generation() + QStringLiteral("/meta.json"),
                         json({{"generationVersion", generationVersion},
                               {"lastIndexedAt", s.indexedAt.toMSecsSinceEpoch() / 1000.0},
                               {"accountScopeVersion", s.accountScopeVersion}}));
    }
    // Takes the meta file as raw bytes, so a case can supply one without a version or one that
    // isn't JSON at all.
    void writeLegacy(const StyleGenerationSnapshot& s, const QByteArray& meta) const
    {
        writeProfiles(data() + QStringLiteral("/profiles"), s);
        test::writeBytes(data() + QStringLiteral("/meta.json"), meta);
    }
};

// Holds copies of what an indexer answered, because the indexer itself is gone when load returns.
struct Loaded {
    qint64 globalSamples;
    QStringList recipients;
    int accounts;
    StyleIndexer::ReadState state;
};

// What the generation writer left in a store root (the store's own files left out).
QStringList generationEntries(const QString& root)
{
    QStringList names = maskedNames(root);
    // A staging folder's name also contains this text, so leftovers of a failed write stay in the
    // list beside the live generation.
    names.removeIf([](const QString& n) { return !n.contains(QStringLiteral("style-generation")); });
    return names;
}

Loaded load(const DataFolder& folder, VoicePreferencesStore& prefs)
{
    StyleIndexer indexer(prefs, {.dataDirectory = folder.data()});
    return {indexer.globalProfile().sampleCount, indexer.perRecipient().keys(), int(indexer.perAccountProfile().size()),
            indexer.readState()};
}

class StyleIndexerTest : public ::testing::Test {
protected:
    TempDir prefsDir;
    VoicePreferencesStore prefs{prefsDir.file(QStringLiteral("voice_preferences.json"))};
};

// A generation folder, once present, decides alone: if it is incomplete, of another version or
// under a pending wipe, nothing loads, even with good legacy mirrors beside it. The mirrors are
// read only when that folder is absent. Account profiles need scope version 2 in either layout;
// with a lower or absent version they are dropped while the global and recipient profiles still
// load.
TEST_F(StyleIndexerTest, LoadPrecedenceAndReadBlocks)
{
    const auto generated = snapshot();
    const QDateTime at = generated.indexedAt;
    const QByteArray legacyMeta2 = R"({"lastIndexedAt":1700000000.25,"accountScopeVersion":2})";
    const QStringList bob{QStringLiteral("bob@x.org")};
    // Legacy mirrors that differ from the generation, to tell which one was read.
    auto legacy = snapshot();
    // 99 against the generation's 7: a result of 99 means the mirrors were read, 7 the generation,
    // and 0 neither.
    legacy.global = profile(99);

    struct Case {
        QString name;
        std::function<void(const DataFolder&)> setup;
        Loaded expected;
    };
    // The setups capture the snapshots and meta bytes above by reference, so those must outlive
    // the loop that runs the cases. The expected state lists the index time and scope version
    // first, then three flags.
    QList<Case> cases = {
        {"first start", [](const auto&) {}, {0, {}, 0, {std::nullopt, 0, false, false, false}}},
        {"generation", [&](const auto& f) { f.writeGeneration(generated); f.writeLegacy(legacy, legacyMeta2); },
         {7, bob, 1, {at, 2, true, false, false}}},
        {"generation version 2", [&](const auto& f) { f.writeGeneration(generated, 2); f.writeLegacy(legacy, legacyMeta2); },
         {0, {}, 0, {std::nullopt, 0, false, true, true}}},
        {"account scope 1", [&](const auto& f) { f.writeGeneration(snapshot(1)); },
         {7, bob, 0, {at, 1, false, false, true}}},
        {"legacy meta version 2", [&](const auto& f) { f.writeLegacy(legacy, legacyMeta2); },
         {99, bob, 1, {at, 2, true, false, false}}},
        {"legacy meta without version", [&](const auto& f) { f.writeLegacy(legacy, R"({"lastIndexedAt":1700000000.25})"); },
         {99, bob, 0, {at, 0, false, false, true}}},
        {"legacy meta not JSON", [&](const auto& f) { f.writeLegacy(legacy, "not json"); },
         {99, bob, 0, {std::nullopt, 0, false, true, true}}},
        {"legacy mirrors without meta", [&](const auto& f) { f.writeProfiles(f.data() + QStringLiteral("/profiles"), legacy); },
         {99, bob, 0, {std::nullopt, 0, false, false, false}}},
        {"pending wipe over a valid generation",
         [&](const auto& f) {
             // The marker lies next to a complete generation, so the empty result can only come
             // from the wipe and not from missing data.
             f.writeGeneration(generated);
             test::writeBytes(SampleStore::privacyWipeMarkerPath(f.data() + QStringLiteral("/samples")),
                              SampleStore::privacyWipeMarkerContent.toByteArray());
         },
         {0, {}, 0, {std::nullopt, 0, false, true, true}}},
        {"crash between removing the old generation and moving the new one",
         [&](const auto& f) {
             // The rename leaves a complete new style under a staging name and no live folder. The
             // expected 99 shows that the loader ignores the staging folder and falls back to the
             // mirrors.
             f.writeLegacy(legacy, legacyMeta2);
             f.writeGeneration(generated);
             QDir().rename(f.generation(), f.data() + QStringLiteral("/samples/.style-generation-staging-X"));
         },
         {99, bob, 1, {at, 2, true, false, false}}},
    };
    for (const char* missing : {"profiles/global.json", "profiles/recipients.json", "profiles/topics.json",
                                "profiles/accounts.json", "meta.json"}) {
        // The file name is captured by value because the loop variable is gone by the time the
        // setup runs. Each of the five files is removed in turn from an otherwise valid
        // generation, and any one of them missing must empty the whole result.
        cases.append({QStringLiteral("generation without ") + QLatin1String(missing),
                      [&, missing](const auto& f) {
                          f.writeGeneration(generated);
                          f.writeLegacy(legacy, legacyMeta2);
                          QFile::remove(f.generation() + u'/' + QLatin1String(missing));
                      },
                      {0, {}, 0, {std::nullopt, 0, false, true, true}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A new folder per case, so no file or marker from an earlier case can affect the next.
        DataFolder folder;
        c.setup(folder);
        const Loaded loaded = load(folder, prefs);
        EXPECT_EQ(loaded.globalSamples, c.expected.globalSamples);
        EXPECT_EQ(loaded.recipients, c.expected.recipients);
        EXPECT_EQ(loaded.accounts, c.expected.accounts);
        EXPECT_EQ(loaded.state, c.expected.state);
    }
}

TEST_F(StyleIndexerTest, WrittenGenerationReadsBackAndLeavesNoStaging)
{
    DataFolder folder;
    StyleIndexer indexer(prefs, {.dataDirectory = folder.data()});
    const QString root = indexer.store().root();
    // The order matters: the second write has no signature and replaces one that had, so it also
    // shows that an old signature doesn't survive in the meta file. The reopened indexer below
    // sees this second write.
    for (const auto& written : {snapshot(), snapshot(2, std::nullopt)}) {
        indexer.writeEmbeddedGeneration(written, root);
        EXPECT_EQ(indexer.readStyleGeneration(folder.generation()), written);
        EXPECT_EQ(generationEntries(root), QStringList{QStringLiteral("style-generation")});
        QFile metaFile(folder.generation() + QStringLiteral("/meta.json"));
        ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(parseJson(metaFile.readAll()).contains("learnedSignature"), written.learnedSignature.has_value());
        // Recipient profiles hold people's addresses, so only the owner may read or write the
        // file.
        EXPECT_EQ(test::fileMode(folder.generation() + QStringLiteral("/profiles/recipients.json")), 0600);
    }
    // A new indexer over what was written loads it.
    StyleIndexer reopened(prefs, {.dataDirectory = folder.data()});
    EXPECT_EQ(reopened.learnedSignature(), std::nullopt);
    EXPECT_EQ(reopened.globalProfile(), snapshot().global);
}

// A learned style of many megabytes is decoded on other threads while the store opens; it
// must load as written, and a damaged file must still block every read.
TEST_F(StyleIndexerTest, LargeGenerationLoadsAsWrittenOrBlocksWhole)
{
    DataFolder folder;
    StyleGenerationSnapshot large = snapshot();
    // Adds 24 recipients with 4000 phrases each to the one already in the snapshot, 96,000 phrases
    // in all. The counts run from 1 to 7, so a phrase paired with the wrong count is likely to
    // show up in the comparison.
    for (int r = 0; r < 24; ++r) {
        StyleProfile& p = large.recipients[QStringLiteral("person%1@example.org").arg(r)];
        p.sampleCount = 3;
        for (int i = 0; i < 4000; ++i)
            p.phraseTokens.insert(QStringLiteral("phrase %1 of recipient %2").arg(i).arg(r), i % 7 + 1);
    }
    large.topics = large.recipients;
    {
        // The writer lives in its own block so that it is destroyed before the next indexer opens
        // the same folder.
        StyleIndexer writer(prefs, {.dataDirectory = folder.data()});
        writer.writeEmbeddedGeneration(large, writer.store().root());
    }
    const QString topics = folder.generation() + QStringLiteral("/profiles/topics.json");
    // Guards the test data itself: each of the two files must exceed 2 MiB, so together they pass
    // 4 MiB. With a smaller encoding the test would still pass below but no longer cover a large
    // load.
    ASSERT_GT(QFileInfo(topics).size() * 2, 4 << 20); // recipients.json is as large
    {
        StyleIndexer loaded(prefs, {.dataDirectory = folder.data()});
        EXPECT_EQ(loaded.perRecipient(), large.recipients);
        EXPECT_EQ(loaded.perSubjectTopic(), large.topics);
        EXPECT_EQ(loaded.globalProfile(), large.global);
        EXPECT_FALSE(loaded.readState().voiceContextReadsBlocked);
    }
    QFile file(topics);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Losing the last three bytes takes the closing brace with it, so the file no longer parses.
    // Only the topics file is damaged, yet the recipients must come back empty too, since a
    // generation loads whole or not at all.
    ASSERT_TRUE(file.resize(file.size() - 3));
    file.close();
    StyleIndexer damaged(prefs, {.dataDirectory = folder.data()});
    EXPECT_TRUE(damaged.readState().voiceContextReadsBlocked);
    EXPECT_TRUE(damaged.perRecipient().isEmpty());
}

// A write goes in this order: fill a staging folder, remove the old generation, move the staging
// folder into its place. A failure up to and including the removal keeps the old generation; a
// failed move comes after it and leaves neither. In every case the error reaches the caller and
// the staging folder is gone.
TEST_F(StyleIndexerTest, FailedWritesLeaveNoStagingAndKeepTheOldGeneration)
{
    struct Case {
        const char* name;
        QString failingFile; // the writer throws for this file name
        QString failingCall; // or the file system refuses this call
        bool oldGenerationKept;
    };
    const Case cases[] = {
        {"a profile file", QStringLiteral("topics.json"), {}, true},
        {"the meta file", QStringLiteral("meta.json"), {}, true},
        {"creating the staging folder", {}, QStringLiteral("mkdir profiles"), true},
        {"removing the old generation", {}, QStringLiteral("remove style-generation"), true},
        {"moving the new one in", {}, QStringLiteral("move .style-generation-staging-UUID style-generation"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder folder;
        // The old generation has no signature and the new one does, which is how the check at the
        // end tells them apart.
        folder.writeGeneration(snapshot(2, std::nullopt));
        FaultyFileSystem fs;
        StyleIndexer::FileWriter writer = [&](const QString& path, const QByteArray& bytes) {
            // The leading slash makes the match cover the whole file name. Other paths go to the
            // real atomic writer, so the failure strikes partway through a set of files that were
            // written normally.
            if (!c.failingFile.isEmpty() && path.endsWith(u'/' + c.failingFile))
                throw FileError(path, EIO, QStringLiteral("injected"));
            writeFileAtomically(path, bytes);
        };
        StyleIndexer indexer(prefs, {.dataDirectory = folder.data(), .fileSystem = &fs, .writeFile = writer});
        // Armed only after the indexer is built, so that its own start-up can't trigger the fault.
        if (!c.failingCall.isEmpty())
            fs.failWhen(c.failingCall);
        EXPECT_THROW(indexer.writeEmbeddedGeneration(snapshot(), indexer.store().root()), FileError);
        const QStringList left = generationEntries(indexer.store().root());
        EXPECT_EQ(left, c.oldGenerationKept ? QStringList{QStringLiteral("style-generation")} : QStringList{});
        if (c.oldGenerationKept) {
            EXPECT_EQ(indexer.readStyleGeneration(folder.generation()), snapshot(2, std::nullopt));
        }
    }
}

TEST_F(StyleIndexerTest, LegacyMirrorsRoundTrip)
{
    DataFolder folder;
    StyleIndexer writer(prefs, {.dataDirectory = folder.data()});
    // The legacy meta file has no learned signature key here, and its time is in seconds with a
    // fraction, not in milliseconds.
    writer.writeLegacyMirrors(snapshot(2, std::nullopt));
    QFile meta(writer.metaPath());
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const auto j = parseJson(meta.readAll());
    EXPECT_FALSE(j.contains("learnedSignature"));
    EXPECT_DOUBLE_EQ(j["lastIndexedAt"].get<double>(), 1'700'000'000.25);
    const Loaded loaded = load(folder, prefs);
    EXPECT_EQ(loaded.globalSamples, 7);
    // Accounts load only with scope version 2, so finding one also proves that the version was
    // written to the meta file.
    EXPECT_EQ(loaded.accounts, 1);
    EXPECT_EQ(loaded.state.lastIndexedAt, snapshot().indexedAt);
}

TEST_F(StyleIndexerTest, RecipientQueries)
{
    installTranslations();
    DataFolder folder;
    auto s = snapshot();
    // The values sit on or just beside the limits. Formality 0.6 is already formal, 0.3 still
    // neutral and 0.2999 casual; 120 words are detailed, 40 medium and 39.99 concise. A single
    // sample is too few for a summary or a place in the list.
    s.recipients = {
        {QStringLiteral("one@x.org"), profile(1, 50, 0.7)},
        {QStringLiteral("two@x.org"), profile(2, 40, 0.6)},
        {QStringLiteral("many@x.org"), profile(9, 120, 0.3)},
        {QStringLiteral("low@x.org"), profile(5, 39.99, 0.2999)},
    };
    folder.writeGeneration(s);
    StyleIndexer indexer(prefs, {.dataDirectory = folder.data()});

    // Ordered by sample count, most first: 9, 5, 2. The address with one sample is left out
    // however high the limit is.
    const QStringList all{QStringLiteral("many@x.org"), QStringLiteral("low@x.org"), QStringLiteral("two@x.org")};
    EXPECT_EQ(indexer.topCorrespondentAddresses(80), all);
    EXPECT_EQ(indexer.topCorrespondentAddresses(2), all.mid(0, 2));
    EXPECT_EQ(indexer.topCorrespondentAddresses(0), QStringList());

    // Builds the expected text from the same translations the indexer uses, so the test checks
    // which tone and length were chosen and not their wording.
    const auto summary = [](qint64 n, const char* tone, const char* length) {
        return std::optional<QString>(trFormat("style.summary.recipient", n, quorvane::tr(tone), quorvane::tr(length)));
    };
    struct Case {
        QString address;
        std::optional<QString> expected;
    };
    // Lookup ignores letter case but doesn't trim, so the address with a leading space finds
    // nothing.
    const Case cases[] = {
        {QStringLiteral("one@x.org"), std::nullopt},
        {QStringLiteral("two@x.org"), summary(2, "style.summary.formal", "style.summary.medium")},
        {QStringLiteral("TWO@X.org"), summary(2, "style.summary.formal", "style.summary.medium")},
        {QStringLiteral(" two@x.org"), std::nullopt},
        {QStringLiteral("many@x.org"), summary(9, "style.summary.neutral", "style.summary.detailed")},
        {QStringLiteral("low@x.org"), summary(5, "style.summary.casual", "style.summary.concise")},
        {QString(), std::nullopt},
        {QStringLiteral("nobody@x.org"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(indexer.recipientStyleSummary(c.address), c.expected);
    }
    // Had the translated tone been left out of the sentence, the comparisons above would pass
    // whatever tone was chosen.
    EXPECT_NE(summary(2, "style.summary.formal", "style.summary.medium"),
              summary(2, "style.summary.neutral", "style.summary.medium"));
}

TEST_F(StyleIndexerTest, RecipientSamplesNewestFiveFromAnyAccount)
{
    DataFolder folder;
    StyleIndexer indexer(prefs, {.dataDirectory = folder.data()});
    // Seven mails dated January 1 to 7, alternating between two accounts and saved with capitals
    // in the address. The newest five are bodies 6 down to 2, so the last date is January 3, and
    // they span both accounts.
    for (int i = 0; i < 7; ++i)
        indexer.store().save(QStringLiteral("<m%1@x>").arg(i), QStringLiteral("Ann@X.org"), QStringLiteral("t"),
                             QStringLiteral("body %1").arg(i), QStringLiteral("2024-01-0%1").arg(i + 1),
                             QStringLiteral("acct%1").arg(i % 2));
    // Newer than all of Ann's mails, so it would come first if the address filter failed.
    indexer.store().save(QStringLiteral("<other@x>"), QStringLiteral("bob@x.org"), QStringLiteral("t"),
                         QStringLiteral("other"), QStringLiteral("2024-02-01"));
    const auto samples = indexer.recipientSamples(QStringLiteral("ann@x.org"));
    ASSERT_EQ(samples.size(), 5);
    EXPECT_EQ(samples.front(), (StyleIndexer::RecipientSample{QStringLiteral("body 6"), QStringLiteral("2024-01-07")}));
    EXPECT_EQ(samples.back().date, QStringLiteral("2024-01-03"));
    EXPECT_TRUE(indexer.recipientSamples(QStringLiteral("carol@x.org")).isEmpty());

    // Reads blocked: a pending wipe closes the store.
    indexer.store().beginPrivacyWipe();
    EXPECT_TRUE(indexer.recipientSamples(QStringLiteral("ann@x.org")).isEmpty());
}

} // namespace
} // namespace quorvane

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// The shared indexer behind the lower areas' seams, over a data folder of this test only
// (each test runs in its own process, so the shared indexer is this test's).
class StyleIndexerSeamsTest : public test::TempDirTest {};

TEST_F(StyleIndexerSeamsTest, SeamsAnswerFromTheSharedIndexer)
{
    const QString data = Paths::dataDirectory();
    auto s = snapshot(2, QStringLiteral("Dana Ruiz | Field Ops"));
    // The second address has one sample, below the two that the correspondent list needs, so only
    // bob may appear later.
    s.recipients = {{QStringLiteral("bob@x.org"), profile(3)}, {QStringLiteral("once@x.org"), profile(1)}};
    {
        // Everything must be on disk before the shared indexer opens this folder, hence the
        // explicit persist for the sample and the block that ends the writer's life.
        VoicePreferencesStore prefs(data + QStringLiteral("/voice_preferences.json"));
        StyleIndexer writer(prefs, {.dataDirectory = data});
        writer.store().save(QStringLiteral("<m@x>"), QStringLiteral("bob@x.org"), QStringLiteral("t"),
                            QStringLiteral("Hello"), QStringLiteral("2024-01-01"), QStringLiteral("Work"), {},
                            QStringLiteral("work"), QStringLiteral("dana@work.example"));
        writer.store().persist();
        writer.writeEmbeddedGeneration(s, writer.store().root());
    }
    StyleIndexer::installSeams();
    // On the main thread the seams answer "nothing learned yet" rather than wait while the
    // shared indexer is made on a pool thread.
    EXPECT_TRUE(CorrespondentDirectory::topCorrespondentAddresses(80).isEmpty());
    // Pumps events on the main thread instead of blocking it, for up to 30 seconds, until the
    // indexer made on the pool thread is ready.
    ASSERT_TRUE(test::runEventLoopUntil([] { return StyleIndexer::sharedIfReady() != nullptr; }, 30s));

    EXPECT_EQ(CorrespondentDirectory::topCorrespondentAddresses(80), QStringList{QStringLiteral("bob@x.org")});
    // The stored sample has the bare address, while the query is in display-name form, so the
    // lookup has to pick out the address part.
    const auto account = SentSampleAccounts::accountIdentity(QStringLiteral("Dana <dana@work.example>"));
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->id, QStringLiteral("work"));
    // The text has no "-- " line before the signature; what is expected back is the signature
    // stored in the generation above.
    const auto split = SignatureDetector::fullSplit(QStringLiteral("See you Monday.\n\nDana Ruiz | Field Ops"));
    EXPECT_EQ(split.signature, QStringLiteral("Dana Ruiz | Field Ops"));
    EXPECT_EQ(&StyleIndexer::shared().voicePreferencesStore(), &VoicePreferencesStore::shared());

    // The installed functions are process-wide, so empty ones are put back before the test ends.
    CorrespondentDirectory::install({});
    SentSampleAccounts::installAccountLookup({});
    SignatureDetector::installLearnedSignatureSource({});
}

// The main thread never waits on the shared indexer's making, even when a file it reads is a
// FIFO: it gets a not-yet answer, and the FIFO is set aside once the indexer is made.
TEST_F(StyleIndexerSeamsTest, MainThreadGetsANotYetAnswerWhileTheIndexerIsMade)
{
    const QString meta = Paths::dataDirectory() + QStringLiteral("/meta.json");
    // Planted before the first request for the shared indexer, because its making is what reads
    // this path.
    const test::Planted planted = test::plantHostile(test::HostileKind::fifo, meta, StoreCaps::smallStore);
    // Empties the notices already collected, so that those found at the end belong to this test.
    StoreNotices::take();

    EXPECT_EQ(StyleIndexer::sharedUnlessMaking(), nullptr);
    ASSERT_TRUE(test::runEventLoopUntil([] { return StyleIndexer::sharedIfReady() != nullptr; }, 30s));
    // Once made, the indexer is handed out as the same object by both accessors.
    EXPECT_EQ(StyleIndexer::sharedUnlessMaking(), &StyleIndexer::shared());
    EXPECT_EQ(StyleIndexer::sharedDataDirectory(), StyleIndexer::shared().dataDirectory());
    test::expectSetAside(planted);
}

// Whatever sits at the summary's or a profile mirror's path instead of a file: the indexer
// is made at once, the thing is kept aside unchanged, and the user is told.
TEST_F(StyleIndexerTest, HostileThingAtAStartFileIsSetAside)
{
    const struct {
        const char* file;
        qint64 cap;
    } files[] = {{"meta.json", StoreCaps::smallStore}, {"profiles/global.json", StoreCaps::styleStore}};
    for (const auto& f : files) {
        for (const test::HostileCase& c : test::hostileCases()) {
            SCOPED_TRACE(std::string(f.file) + ": " + c.name);
            DataFolder folder;
            // Starts from valid mirrors, so the planted thing is the only abnormal entry in the
            // folder.
            folder.writeLegacy(snapshot(), DataFolder::json({{"lastIndexedAt", 1.7e9}, {"accountScopeVersion", 2}}));
            const QString path = folder.data() + u'/' + QString::fromLatin1(f.file);
            // Frees the path, since some of the things planted there, such as a FIFO, can't be
            // created over an existing file.
            QFile::remove(path);
            StoreNotices::take();
            const test::Planted planted = test::plantHostile(c.kind, path, f.cap);
            test::RefusingFileSystem fs;
            // For this kind the obstacle is the file system's refusal, so only this path is
            // refused and the other files open as usual.
            if (c.kind == test::HostileKind::refused)
                fs.refused = path;
            // Hides the fixture's member of the same name and keeps the preferences inside this
            // case's own folder.
            VoicePreferencesStore prefs(folder.data() + QStringLiteral("/voice_preferences.json"));

            // Construction is the whole action under test: the start files are read here, so the
            // thing must already be set aside when the constructor returns.
            StyleIndexer indexer(prefs, {.dataDirectory = folder.data(), .fileSystem = &fs});
            test::expectSetAside(planted);
        }
    }
}

} // namespace
} // namespace quorvane
