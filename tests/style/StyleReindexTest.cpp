// Re-indexing sent mail from a fake harvest, committing the generation, and the privacy
// wipe, each over a temporary data folder with a status object of the test's own.
#include "AsyncSupport.h"
#include "SampleStoreFixtures.h"
#include "support/FakeClock.h"
#include "support/MainThreadProbe.h"
#include "support/TempDir.h"

#include "foundation/AtomicFile.h"
#include "foundation/Localization.h"
#include "foundation/NotificationCenter.h"
#include "mail/MailBridgeError.h"
#include "style/StyleIndexer.h"
#include "style/SignatureDetector.h"
#include "style/StyleIndexerStatus.h"
#include "style/StyleTokenizer.h"
#include "style/VoicePreferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <atomic>
#include <future>
#include <mutex>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;
using Outcome = StyleIndexer::ReindexOutcome;
using Color = StyleIndexerStatus::StatusColor;

// Builds a message whose content is already loaded, so nothing has to be fetched for it. The
// default account id has a capital letter on purpose: profile keys are expected in lower case.
MailMessageRef sent(const QString& id, const QStringList& to, const QString& subject, const QString& content,
                    const std::optional<QString>& accountID = QStringLiteral("Work-1"))
{
    MailMessageRef m;
    m.id = id;
    m.subject = subject;
    m.senderAddress = QStringLiteral("me@example.org");
    m.recipients = to;
    m.dateSent = QStringLiteral("2026-03-01 10:00 ") + id;
    m.content = content;
    // Name and id of the account are set or missing together.
    m.account = accountID ? std::optional<QString>(QStringLiteral("Work")) : std::nullopt;
    m.accountID = accountID;
    m.mailboxName = QStringLiteral("Sent");
    // Stays within 0 to 99999, and two ids may share a number, so tests identify messages by id.
    m.libraryID = qint64(qHash(id) % 100000);
    m.hasLoadedContent = true;
    return m;
}

// The text has a greeting, one long sentence, a sign-off and a block after the "-- " line.
// Different numbers give different bodies, so a sample's body can be told from another's.
QString body(int n)
{
    return QStringLiteral("Hi Ann,\n\nThanks for the notes on plan %1. I will send the numbers tomorrow morning.\n\n"
                          "Best,\nSam\n-- \nSam Reed\nNorthwind")
        .arg(n);
}

// The offset keeps harvests apart: messages(6) makes m0 to m5 and messages(8, 100) makes m100 to
// m107, with no id in common. Harvests that should overlap use the same range.
QList<MailMessageRef> messages(int count, int first = 0)
{
    QList<MailMessageRef> list;
    for (int n = first; n < first + count; ++n)
        list << sent(QStringLiteral("m%1@example.org").arg(n), {QStringLiteral("ann@example.org")},
                     QStringLiteral("Budget review %1").arg(n), body(n));
    return list;
}

// One indexer over a temporary folder with a fake harvest, its own status object and a
// record of the notifications it posts.
struct Rig {
    // Members are destroyed in reverse order, so what the indexer points to (folder, file system,
    // clock, status, preferences) is declared before it and outlives it.
    TempDir dir;
    FaultyFileSystem fs;
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC)};
    StyleIndexerStatus status;
    std::unique_ptr<VoicePreferencesStore> prefs;
    std::unique_ptr<StyleIndexer> indexer;

    // Read by the worker during a run; set between runs.
    QList<MailMessageRef> harvest;
    bool mailRunning = true;
    QString indexFrom;
    bool failMirrors = false;
    // The three callbacks may stay empty; open() hands the indexer wrappers that look them up at
    // call time, so a test can set them after the indexer exists.
    std::function<void()> hook;
    std::function<void(int)> atCheck;
    std::function<void()> inLoader;

    // Guards the three records below, which the indexer's callbacks write, possibly from the
    // worker. It is declared before the observer, so it still exists while the observer is being
    // removed.
    std::mutex lock;
    QList<std::pair<qint64, std::optional<QString>>> loaderCalls;
    QStringList posted; // notification colours
    int afterCommits = 0;
    NotificationObserver observer;
    CancellationSource cancel;

    Rig()
    {
        // The preferences file lies beside the data folder, not in it, so the folder listing in
        // learned() does not show it.
        prefs = std::make_unique<VoicePreferencesStore>(dir.file(QStringLiteral("voice_preferences.json")), fs);
        // Registered before the indexer is opened, so no notification is missed. The callback runs
        // on the posting thread, which is why it takes the lock.
        observer = NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(StyleIndexer::statusNotification), nullptr, NotificationDelivery::PostingThread,
            [this](const Notification& n) {
                std::lock_guard guard(lock);
                posted << n.userInfo.value(QStringLiteral("color")).toString();
            });
        open();
    }
    // The status writes posted without waiting reach this rig's status, not a later test's.
    ~Rig()
    {
        indexer.reset();
        settle();
    }
    QString data() const { return dir.file(QStringLiteral("Quorvane")); }
    QString samples() const { return data() + QStringLiteral("/samples"); }

    // Also plays a restart: the new indexer has to load its state from disk, while the preferences
    // store and the status object stay the same.
    void open()
    {
        // The old indexer goes first, so two of them never work on one folder at the same time.
        indexer.reset();
        StyleIndexer::Options options;
        options.dataDirectory = data();
        options.fileSystem = &fs;
        options.mailIsRunning = [this] { return mailRunning; };
        options.sentMessagesLoader = [this](qint64 limit, const std::optional<QString>& account, const CancellationToken&) {
            {
                std::lock_guard guard(lock);
                loaderCalls.append({limit, account});
            }
            // Called after the lock is released. A callback that blocks here, as in the
            // second-call test, would otherwise hold up the notification observer and takePosted()
            // as well.
            if (inLoader)
                inLoader();
            return harvest;
        };
        options.beforeGenerationCommit = [this] {
            if (hook)
                hook();
        };
        options.writeFile = [this](const QString& path, const QByteArray& bytes) {
            // Matches only the mirrors, meaning the files in the profiles folder and the meta.json
            // directly in the data folder. The generation's own profiles lie under
            // samples/style-generation and are still written, so a run can commit while its
            // mirrors fail.
            if (failMirrors && (path.startsWith(data() + QStringLiteral("/profiles/")) || path.endsWith(QStringLiteral("Quorvane/meta.json"))))
                throw FileError(path, EIO, QStringLiteral("cannot write"));
            writeFileAtomically(path, bytes, AtomicWriteOptions{.ownerOnly = true});
        };
        options.indexFromAccount = [this] { return indexFrom; };
        options.configuredSignature = [] { return QString(); };
        options.afterCommit = [this] {
            std::lock_guard guard(lock);
            ++afterCommits;
        };
        options.status = &status;
        options.clock = &clock;
        options.beforeCancellationCheck = [this](int checkpoint) {
            if (atCheck)
                atCheck(checkpoint);
        };
        indexer = std::make_unique<StyleIndexer>(*prefs, std::move(options));
    }

    // The task begins to run at this call, not when it is awaited. All runs of a rig share one
    // cancellation source.
    QCoro::Task<Outcome> start(qint64 limit = 200) { return indexer->reindex(limit, true, cancel.token()); }
    // The outcome of a run that must end normally; "refused" stands in for an error.
    Outcome run(qint64 limit = 200)
    {
        const auto outcome = quorvane::testing::await(start(limit));
        EXPECT_FALSE(outcome.error) << "the run failed";
        return outcome.value.value_or(Outcome::refused);
    }
    // The error a run ends with (none when it ends normally).
    std::exception_ptr failure(qint64 limit = 200) { return quorvane::testing::await(start(limit)).error; }
    // A failed ASSERT leaves only this helper; the calling case goes on.
    void commitRun(const QList<MailMessageRef>& list)
    {
        harvest = list;
        ASSERT_EQ(run(), Outcome::committed);
    }
    // What a failed or cancelled run must leave as it was.
    struct Learned {
        StyleProfile global;
        StyleProfileMap recipients;
        std::optional<QString> signature;
        QList<StoredSample> stored;
        // Empty when no generation can be read, so "none before, none after" compares as
        // unchanged.
        std::optional<StyleGenerationSnapshot> onDisk;
        QStringList folder;
        std::uint64_t sampleGeneration = 0;
        int version = 0;
        // Compares every member, so a field added here is covered by all the tests that expect
        // nothing to change.
        bool operator==(const Learned&) const = default;
    };
    Learned learned()
    {
        // Status writes still on their way would make the version look older than it is, and a
        // later comparison would then fail by chance.
        settle();
        // The values are given by position and must follow the order in which the fields are
        // declared.
        Learned l{indexer->globalProfile(),       indexer->perRecipient(),  indexer->learnedSignature(),
                  indexer->store().allSamples(), std::nullopt,              maskedNames(data()),
                  prefs->sampleGeneration(),     status.version()};
        try {
            l.onDisk = indexer->readStyleGeneration(samples() + QStringLiteral("/style-generation"));
        } catch (const std::exception&) {
        }
        return l;
    }
    // Empties the record, so each call returns the colours posted since the one before.
    QStringList takePosted()
    {
        std::lock_guard guard(lock);
        return std::exchange(posted, {});
    }
    // Lets the status writes a run or wipe posted without waiting arrive.
    static void settle() { QCoreApplication::processEvents(); }
};

// True for E and for types derived from it. Another exception gives false, and so does a null
// pointer, which means the run ended normally.
template <typename E>
bool failsWith(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Every case gets a rig of its own. arrange sets up the harvest or an earlier run and may be
// empty; act runs the indexer and checks the result.
TEST(StyleReindexTest, RunEdges)
{
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        std::function<void(Rig&)> act;
    };
    const auto stored = [](Rig& r) { return r.indexer->store().allSamples(); };
    const Case cases[] = {
        {"a limit of 0 asks for one message per account", {},
         [](Rig& r) {
             // The limit is held within 1 to 2000: 0 becomes 1 here, and 5000 becomes 2000 in the
             // next case.
             ASSERT_EQ(r.run(0), Outcome::committed);
             EXPECT_EQ(r.loaderCalls, (QList<std::pair<qint64, std::optional<QString>>>{{1, std::nullopt}}));
         }},
        {"a limit of 5000 asks for 2000, from the account named as typed",
         [](Rig& r) { r.indexFrom = QStringLiteral(" Work "); },
         [](Rig& r) {
             ASSERT_EQ(r.run(5000), Outcome::committed);
             // The account name reaches the loader with its spaces, so neither this rig nor the
             // indexer trims it on the way.
             EXPECT_EQ(r.loaderCalls,
                       (QList<std::pair<qint64, std::optional<QString>>>{{2000, QStringLiteral(" Work ")}}));
         }},
        {"an empty harvest over stored samples changes nothing",
         [](Rig& r) { r.commitRun(messages(6)); },
         [](Rig& r) {
             const Rig::Learned before = r.learned();
             r.harvest.clear();
             const std::exception_ptr error = r.failure();
             // With samples already stored, a harvest without messages is an error and not an
             // empty commit, which would replace everything learned so far.
             EXPECT_TRUE(failsWith<StyleIndexError>(error));
             EXPECT_EQ(r.learned(), before);
         }},
        {"an empty harvest over an empty store commits an empty generation", {},
         [](Rig& r) {
             ASSERT_EQ(r.run(), Outcome::committed);
             Rig::settle();
             EXPECT_EQ(r.status.statusText(), trFormat("style.status.indexed", 0));
             // Even a commit without samples raises the sample generation, from 0 to 1.
             EXPECT_EQ(r.prefs->sampleGeneration(), 1u);
             EXPECT_TRUE(r.learned().onDisk);
         }},
        {"the mail program not running: indexing shows, one notification, nothing fetched",
         [](Rig& r) { r.mailRunning = false; },
         [](Rig& r) {
             const std::exception_ptr error = r.failure();
             try {
                 std::rethrow_exception(error);
             } catch (const MailBridgeError& e) {
                 EXPECT_EQ(e.kind(), MailBridgeError::Kind::mailNotRunning);
             } catch (...) {
                 ADD_FAILURE() << "another error";
             }
             Rig::settle();
             EXPECT_EQ(r.status.statusText(), quorvane::tr("style.status.indexing"));
             EXPECT_EQ(r.status.statusColor(), Color::yellow);
             // Only the colour of the start is posted. The run ends with the error, and no second
             // notification follows.
             EXPECT_EQ(r.takePosted(), QStringList{QStringLiteral("yellow")});
             EXPECT_TRUE(r.loaderCalls.isEmpty());
         }},
        {"no recipients: stored for \"unknown\", no recipient profile",
         [](Rig& r) { r.harvest = {sent(QStringLiteral("a@x"), {}, QStringLiteral("Plans"), body(1))}; },
         [&](Rig& r) {
             ASSERT_EQ(r.run(), Outcome::committed);
             EXPECT_TRUE(r.indexer->perRecipient().isEmpty());
             ASSERT_EQ(stored(r).size(), 1);
             // The stored sample needs some recipient hash, so a fixed word takes the place of the
             // address. It must not show up as a recipient profile.
             EXPECT_EQ(stored(r)[0].recipientHash, SampleStore::hash(QStringLiteral("unknown")));
         }},
        {"no account id: no account profile, no account hash",
         [](Rig& r) { r.harvest = {sent(QStringLiteral("a@x"), {QStringLiteral("b@x")}, {}, body(1), std::nullopt)}; },
         [&](Rig& r) {
             ASSERT_EQ(r.run(), Outcome::committed);
             EXPECT_TRUE(r.indexer->perAccountProfile().isEmpty());
             ASSERT_EQ(stored(r).size(), 1);
             EXPECT_FALSE(stored(r)[0].accountHash);
         }},
        {"three recipients feed three profiles; the sample keeps the first as given",
         [](Rig& r) {
             r.harvest = {sent(QStringLiteral("a@x"),
                               {QStringLiteral(" Ann@Example.org\t"), QStringLiteral("bo@x.org"), QStringLiteral("CY@x.org")},
                               QStringLiteral("Plans"), body(1))};
         },
         [&](Rig& r) {
             ASSERT_EQ(r.run(), Outcome::committed);
             QStringList keys = r.indexer->perRecipient().keys();
             // Sorted so that the check does not depend on the order in which the map returns its
             // keys.
             keys.sort();
             // Profile keys are trimmed and in lower case, so different spellings of one address
             // share a profile. The stored sample below keeps the text as it came.
             EXPECT_EQ(keys, (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("bo@x.org"),
                                          QStringLiteral("cy@x.org")}));
             EXPECT_EQ(r.indexer->perAccountProfile().keys(), QStringList{QStringLiteral("work-1")});
             ASSERT_EQ(stored(r).size(), 1);
             EXPECT_EQ(stored(r)[0].sourceRecipient, QStringLiteral(" Ann@Example.org\t"));
         }},
        {"a duplicated id is merged twice and stored once",
         [](Rig& r) { r.harvest = messages(1) + messages(1); },
         [&](Rig& r) {
             ASSERT_EQ(r.run(), Outcome::committed);
             // The profiles count both copies, but the store keeps one sample for each id, so the
             // two numbers may differ.
             EXPECT_EQ(r.indexer->globalProfile().sampleCount, 2);
             EXPECT_EQ(stored(r).size(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.arrange)
            c.arrange(rig);
        c.act(rig);
    }
}

// The run adds phrase counts up its own way; what it learns must be what merging every
// message's profile into its scopes gives, in memory and on disk.
TEST(StyleReindexTest, LearnsWhatMergingEveryMessageGives)
{
    Rig rig;
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(3);
    const QStringList words = QStringLiteral("thanks for the notes on plan I will send numbers tomorrow morning "
                                             "could you check travel costs with Lars before Friday grüße à bientôt")
                                  .split(u' ');
    for (int n = 0; n < 400; ++n) {
        QString content = QStringLiteral("Hi Ann,\n\n");
        // About one word in nine ends a sentence, which varies the sentence lengths and keeps many
        // different phrases coming.
        for (int w = 0; w < 80; ++w)
            content += words[random.bounded(words.size())] + (random.bounded(9) == 0 ? QStringLiteral(". ") : QStringLiteral(" "));
        content += QStringLiteral("\n\nBest,\nSam");
        QStringList to{QStringLiteral("Person%1@example.org").arg(n % 37)};
        if (n % 5 == 0)
            to << QStringLiteral(" person%1@EXAMPLE.org\t").arg(n % 11) << QString();
        // Every seventh message has no account and must reach the global profile without making an
        // account profile.
        const std::optional<QString> account = n % 7 == 0 ? std::nullopt : std::optional(QStringLiteral("Acc-%1").arg(n % 3));
        rig.harvest << sent(QStringLiteral("m%1@example.org").arg(n), to, QStringLiteral("Budget review %1").arg(n % 13),
                            content, account);
    }
    ASSERT_EQ(rig.run(), Outcome::committed);

    // The reference result, built with one plain merge per message and scope. It has to apply the
    // same rules for keys as the indexer: lower case for accounts, lower case and trimmed for
    // recipients, and no entry for an empty recipient or topic.
    StyleGenerationSnapshot expected;
    for (const MailMessageRef& m : std::as_const(rig.harvest)) {
        const StyleProfile one =
            StyleTokenizer::extract(SignatureDetector::splitWith(m.content, QString(), std::nullopt).body);
        expected.global.merge(one);
        if (m.accountID)
            expected.accounts[m.accountID->toLower()].merge(one);
        for (const QString& to : m.recipients)
            if (const QString key = to.toLower().trimmed(); !key.isEmpty())
                expected.recipients[key].merge(one);
        if (const QString topic = StyleIndexer::subjectTopic(m.subject); !topic.isEmpty())
            expected.topics[topic].merge(one);
    }
    // Makes sure the input is large enough to mean something: with few phrases, a faulty way of
    // adding up counts could go unnoticed.
    ASSERT_GT(expected.global.phraseTokens.size(), 1000);
    EXPECT_EQ(rig.indexer->globalProfile(), expected.global);
    EXPECT_EQ(rig.indexer->perAccountProfile(), expected.accounts);
    EXPECT_EQ(rig.indexer->perRecipient(), expected.recipients);
    EXPECT_EQ(rig.indexer->perSubjectTopic(), expected.topics);
    // Read back from the files, so a loss in writing or reading shows even when the profiles in
    // memory are right.
    const StyleGenerationSnapshot onDisk =
        rig.indexer->readStyleGeneration(rig.samples() + QStringLiteral("/style-generation"));
    EXPECT_EQ(onDisk.global, expected.global);
    EXPECT_EQ(onDisk.recipients, expected.recipients);
    EXPECT_EQ(onDisk.topics, expected.topics);
    EXPECT_EQ(onDisk.accounts, expected.accounts);
}

TEST(StyleReindexTest, ASecondCallDuringARunReturnsAtOnce)
{
    Rig rig;
    rig.harvest = messages(3);
    // Holds the first run inside the loader until the test lets it go. This needs the loader to
    // run off the main thread, because the event loop below has to keep turning meanwhile.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> inLoader{false};
    rig.inLoader = [&] {
        inLoader = true;
        gate.wait();
    };
    QCoro::Task<Outcome> first = rig.start();
    // Only once the loader has been entered is the first run certain to be under way.
    ASSERT_TRUE(runEventLoopUntil([&] { return inLoader.load(); }, 5000ms));

    int changes = 0;
    // Owns the connections below: when it is destroyed they end, before the counter they refer to
    // is gone.
    QObject context;
    for (auto signal : {&StyleIndexerStatus::statusTextChanged, &StyleIndexerStatus::statusColorChanged,
                        &StyleIndexerStatus::isRunningChanged, &StyleIndexerStatus::progressTotalChanged})
        QObject::connect(&rig.status, signal, &context, [&] { ++changes; });
    // The refusal is a normal result and not an error. The status belongs to the run in progress,
    // so the second call must not change its text, colour, running flag or total.
    EXPECT_EQ(rig.run(), Outcome::refused);
    EXPECT_EQ(changes, 0);
    // A wipe is refused just the same, and touches nothing.
    try {
        rig.indexer->wipeLocalIndex();
        ADD_FAILURE() << "the wipe ran";
    } catch (const StyleIndexWipeError& e) {
        EXPECT_EQ(e.code(), StyleIndexWipeError::Code::indexingInProgress);
    }
    // A status write that was posted without waiting would arrive only now, so the count is
    // checked again.
    Rig::settle();
    EXPECT_EQ(changes, 0);

    // Lets the first run finish; it must still commit after the refused calls.
    release.set_value();
    EXPECT_EQ(quorvane::testing::await(std::move(first)).value, Outcome::committed);
}

TEST(StyleReindexTest, ProgressCadenceAndSampleSentence)
{
    struct Case {
        int total;
        QList<int> reported;
    };
    const auto evens = [](int upTo) {
        QList<int> list;
        for (int k = 2; k <= upTo; k += 2)
            list << k;
        return list;
    };
    QList<int> every;
    for (int k = 1; k <= 39; ++k)
        every << k;
    // 39 messages report each step, 81 report every second one and then the last, 81, which is
    // odd. 100 ends on an even number, so its last step is not reported twice.
    const Case cases[] = {{39, every}, {81, evens(80) << 81}, {100, evens(100)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        Rig rig;
        rig.harvest = messages(c.total);
        QList<int> reported;
        QObject context;
        QObject::connect(&rig.status, &StyleIndexerStatus::progressCurrentChanged, &context, [&] {
            // Counts only while the run shows yellow and leaves out the reset to 0, so changes
            // before and after the loop do not get into the list.
            if (rig.status.statusColor() == Color::yellow && rig.status.progressCurrent() > 0)
                reported << rig.status.progressCurrent();
        });
        ASSERT_EQ(rig.run(), Outcome::committed);
        EXPECT_EQ(reported, c.reported);
    }

    // The sentence: the first line over 20 characters, cut to 140; none keeps the old one.
    const QString longLine = QString(300, u'x');
    // In the first body "Short line here." has 16 characters and is passed over. In the third, the
    // longest line has exactly 20, which is not over 20, so the sentence set beforehand stays.
    const struct {
        QString body;
        QString shown;
    } sentences[] = {
        {QStringLiteral("Hi Ann,\r\n  Short line here.\t\nThanks for the notes on the plan.\nMore."),
         QStringLiteral("Thanks for the notes on the plan.")},
        {QStringLiteral("Hi,\n") + longLine, QString(140, u'x')},
        {QStringLiteral("Hi,\nTwenty characters!!!\nok"), QStringLiteral("before")},
    };
    for (const auto& s : sentences) {
        SCOPED_TRACE(s.body.left(40).toStdString());
        Rig rig;
        rig.status.setLatestSampleSentence(QStringLiteral("before"));
        rig.harvest = {sent(QStringLiteral("a@x"), {QStringLiteral("b@x")}, QStringLiteral("Plans"), s.body)};
        ASSERT_EQ(rig.run(), Outcome::committed);
        EXPECT_EQ(rig.status.latestSampleSentence(), s.shown);
    }
}

// Cancels once at each point where the run looks at its token. Whatever the point, memory, store,
// disk, folder listing and status version must stay as the first run left them.
TEST(StyleReindexTest, CancellationAtEveryCheckLeavesTheOldGeneration)
{
    const StyleIndexer::ReindexCheckpoint checkpoints[] = {
        StyleIndexer::atEntry,  StyleIndexer::afterHarvest,   StyleIndexer::beforeMessage,
        StyleIndexer::afterLoop, StyleIndexer::afterSignature, StyleIndexer::beforeCommitHook,
    };
    for (const auto checkpoint : checkpoints) {
        SCOPED_TRACE(int(checkpoint));
        Rig rig;
        rig.commitRun(messages(6));
        const Rig::Learned before = rig.learned();
        // Throws away the colours of the first run, so that the count below belongs to the
        // cancelled one.
        rig.takePosted();

        rig.harvest = messages(8, 100);
        int seen = 0;
        // Before a message: the third one, with two already saved in the replacement.
        rig.atCheck = [&](int at) {
            // The counter moves only at the checkpoint under test, because && stops before ++seen
            // at the others. beforeMessage comes once per message, so the third visit is the one
            // with two messages done.
            if (at == checkpoint && ++seen == (checkpoint == StyleIndexer::beforeMessage ? 3 : 1))
                rig.cancel.cancel();
        };
        EXPECT_TRUE(failsWith<CancelledError>(rig.failure()));
        EXPECT_EQ(rig.learned(), before);
        // The 1 comes from the first run; a cancelled run must not reach afterCommit.
        EXPECT_EQ(rig.afterCommits, 1);
        // A run cancelled at entry has not announced itself yet. From the harvest on, the start
        // has been posted, and nothing is posted after it.
        EXPECT_EQ(rig.takePosted().size(), checkpoint == StyleIndexer::atEntry ? 0 : 1);
    }
}

TEST(StyleReindexTest, CommitEdges)
{
    // Returns the ids in sorted order. Stored ids are hashes of message ids, so they are compared
    // with hashes().
    const auto ids = [](Rig& r) {
        QStringList list = idsOf(r.indexer->store().allSamples());
        list.sort();
        return list;
    };
    const auto hashes = [](const QStringList& messageIds) {
        QStringList list;
        for (const QString& id : messageIds)
            list << SampleStore::hash(id);
        // Sorted after hashing, because the order of the hashes has nothing to do with the order
        // of the message ids.
        list.sort();
        return list;
    };
    // Replaces both lists of the account, so a call with an empty list also removes earlier
    // entries.
    const auto pin = [](Rig& r, const QString& account, const QStringList& pinned, const QStringList& excluded) {
        r.prefs->update(account, std::nullopt, [&](VoiceAccountPreferences& p) {
            p.exemplarSampleIDs = pinned;
            p.excludedSampleIDs = excluded;
        });
    };
    const QString m0 = QStringLiteral("m0@example.org");
    const QString m1 = QStringLiteral("m1@example.org");
    const QString m2 = QStringLiteral("m2@example.org");
    const QString m5 = QStringLiteral("m5@example.org");

    struct Case {
        const char* name;
        std::function<void(Rig&)> act;
    };
    const Case cases[] = {
        {"pins and exclusions of a refreshed account survive when not fetched again",
         [&](Rig& r) {
             r.commitRun(messages(2));
             QHash<QString, std::pair<StoredSample, std::optional<QString>>> old;
             // Keeps samples and bodies from before the second run, to show that what is carried
             // over is unchanged and not rebuilt.
             for (const StoredSample& s : r.indexer->store().allSamples())
                 old.insert(s.id, {s, r.indexer->store().body(s)});
             // The account is written with spaces and in capitals, while the messages carry
             // "Work-1". The pins take effect only if both spellings lead to the same account.
             pin(r, QStringLiteral(" WORK-1 "), {SampleStore::hash(m0)}, {SampleStore::hash(m1)});
             r.commitRun(messages(1, 5));
             // m5 was fetched, m0 is pinned and m1 excluded. An excluded sample is carried over
             // too, since it is named in the account's preferences.
             EXPECT_EQ(ids(r), hashes({m0, m1, m5}));
             for (const StoredSample& s : r.indexer->store().allSamples()) {
                 if (s.id == SampleStore::hash(m5))
                     continue;
                 EXPECT_EQ(s, old.value(s.id).first);
                 EXPECT_EQ(r.indexer->store().body(s), old.value(s.id).second);
                 // Without this check, a body missing both before and after would pass the
                 // comparison above.
                 EXPECT_TRUE(old.value(s.id).second);
             }
             // The mirrors hold what the generation holds.
             for (const char* name : {"global.json", "recipients.json", "topics.json", "accounts.json"}) {
                 QFile mirror(r.data() + QStringLiteral("/profiles/") + QLatin1String(name));
                 QFile generation(r.samples() + QStringLiteral("/style-generation/profiles/") + QLatin1String(name));
                 ASSERT_TRUE(mirror.open(QIODevice::ReadOnly) && generation.open(QIODevice::ReadOnly)) << name;
                 EXPECT_EQ(mirror.readAll(), generation.readAll()) << name;
             }
         }},
        {"a pinned sample fetched again is not imported twice",
         [&](Rig& r) {
             r.commitRun(messages(2));
             pin(r, QStringLiteral("work-1"), {SampleStore::hash(m0)}, {});
             r.commitRun(messages(1));
             // m0 appears once although it is both pinned and fetched. m1 is neither, so the new
             // generation leaves it out.
             EXPECT_EQ(ids(r), hashes({m0}));
         }},
        {"pins of an account the harvest did not reach are gone",
         [&](Rig& r) {
             QList<MailMessageRef> home = messages(1);
             // Puts m0 in another account, while m1 keeps the default one. The second harvest
             // holds only m2 of the default account, so m0 goes in spite of its pin.
             home[0].accountID = QStringLiteral("home-2");
             r.commitRun(home + messages(1, 1));
             pin(r, QStringLiteral("home-2"), {SampleStore::hash(m0)}, {});
             r.commitRun(messages(1, 2));
             EXPECT_EQ(ids(r), hashes({m2}));
         }},
        {"an unreadable pinned body is dropped silently",
         [&](Rig& r) {
             r.commitRun(messages(2));
             pin(r, QStringLiteral("work-1"), {SampleStore::hash(m0), SampleStore::hash(m1)}, {});
             // One body is missing and the other cannot be unpacked. Either way the run must go on
             // without that sample and still commit m5.
             QFile::remove(r.samples() + QStringLiteral("/bodies/") + SampleStore::hash(m0) + QStringLiteral(".lzfse"));
             writeBytes(r.samples() + QStringLiteral("/bodies/") + SampleStore::hash(m1) + QStringLiteral(".lzfse"), "junk");
             r.commitRun(messages(1, 5));
             EXPECT_EQ(ids(r), hashes({m5}));
         }},
        {"a throwing hook leaves everything and removes the replacement",
         [&](Rig& r) {
             r.commitRun(messages(3));
             const Rig::Learned before = r.learned();
             r.takePosted();
             // The hook is called when the replacement is built but not yet in place, the last
             // moment at which a failure can leave the old generation standing.
             r.hook = [] { throw std::runtime_error("refused"); };
             r.harvest = messages(2, 10);
             EXPECT_NE(r.failure(), nullptr);
             EXPECT_EQ(r.learned(), before);
             // The start was posted, but neither success nor a second start.
             EXPECT_EQ(r.takePosted(), QStringList{QStringLiteral("yellow")});
         }},
        {"empty over empty reports 0 and raises the sample generation",
         [&](Rig& r) {
             ASSERT_EQ(r.run(), Outcome::committed);
             Rig::settle();
             EXPECT_EQ(r.status.progressTotal(), 0);
             EXPECT_EQ(r.status.statusColor(), Color::green);
             EXPECT_EQ(r.prefs->sampleGeneration(), 1u);
         }},
        {"a failure to write the mirrors still succeeds, once per run",
         [&](Rig& r) {
             // The generation counts as the result, and the mirrors are copies. Failing to write
             // them must not turn a committed run into an error, nor make the follow-up steps run
             // twice.
             r.failMirrors = true;
             r.commitRun(messages(3));
             Rig::settle();
             EXPECT_EQ(r.status.statusText(), trFormat("style.status.indexed", 3));
             EXPECT_EQ(r.status.lastIndexedAt(), r.clock.now());
             EXPECT_EQ(r.status.version(), 1);
             EXPECT_EQ(r.prefs->sampleGeneration(), 1u);
             EXPECT_EQ(r.afterCommits, 1);
             EXPECT_EQ(r.takePosted(), (QStringList{QStringLiteral("yellow"), QStringLiteral("green")}));
             EXPECT_FALSE(QFile::exists(r.data() + QStringLiteral("/meta.json")));
             // Reopened, the generation is what loads.
             r.open();
             // The mirrors were never written, so the 3 samples can only come from the generation.
             EXPECT_EQ(r.indexer->globalProfile().sampleCount, 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.act(rig);
        // Never a staging folder beside the store or inside it.
        EXPECT_EQ(maskedNames(rig.data()).filter(QStringLiteral("staging")), QStringList());
        EXPECT_EQ(maskedNames(rig.samples()).filter(QStringLiteral("staging")), QStringList());
    }
}

TEST(StyleReindexTest, WipeEdges)
{
    // Returns nothing when the wipe succeeds. Only a StyleIndexWipeError is caught, so another
    // exception would fail the test.
    const auto wipeError = [](Rig& r) -> std::optional<StyleIndexWipeError> {
        try {
            r.indexer->wipeLocalIndex();
        } catch (const StyleIndexWipeError& e) {
            return e;
        }
        return std::nullopt;
    };
    // Gives the name of the file or folder that could not be removed, taken from the FileError
    // inside the wipe error. Another kind of cause gives an empty name, which matches no
    // expectation below.
    const auto failedPath = [](const StyleIndexWipeError& e) {
        try {
            std::rethrow_exception(e.cause());
        } catch (const FileError& f) {
            return QFileInfo(f.path()).fileName();
        } catch (...) {
        }
        return QString();
    };
    // Leaves something in each place a wipe deals with: samples, profiles, preferences and the
    // status.
    const auto seeded = [](Rig& r) {
        r.commitRun(messages(3));
        r.prefs->update(QStringLiteral("work-1"), std::nullopt,
                        [](VoiceAccountPreferences& p) { p.preferredGreeting = QStringLiteral("Hey"); });
        r.status.setLastError(QStringLiteral("an earlier failure"));
    };
    struct Case {
        const char* name;
        std::function<void(Rig&)> act;
    };
    const Case cases[] = {
        {"the state after a wipe",
         [&](Rig& r) {
             seeded(r);
             const int version = r.status.version();
             EXPECT_FALSE(wipeError(r));
             Rig::settle();
             EXPECT_TRUE(r.indexer->store().allSamples().isEmpty());
             EXPECT_FALSE(maskedNames(r.samples()).contains(QStringLiteral("style-generation")));
             EXPECT_EQ(maskedNames(r.data() + QStringLiteral("/profiles")), QStringList());
             // The folder itself must be there after the wipe, only without content.
             EXPECT_TRUE(QDir(r.data() + QStringLiteral("/profiles")).exists());
             EXPECT_FALSE(QFile::exists(r.data() + QStringLiteral("/meta.json")));
             EXPECT_FALSE(QFile::exists(r.prefs->filePath()));
             // The file is gone, and the store must not go on answering from memory either.
             EXPECT_EQ(r.prefs->preferences(QStringLiteral("work-1")).preferredGreeting, QString());
             EXPECT_FALSE(r.indexer->store().hasPendingPrivacyWipe());
             EXPECT_EQ(r.indexer->readState(), StyleIndexer::ReadState{});
             // A rig that never indexed anything serves as the reference: after a wipe, the style
             // context must be the same as if nothing had ever been learned.
             Rig empty;
             const auto global = [](Rig& x) {
                 return x.indexer->contextFor(std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                                              std::nullopt, 3);
             };
             EXPECT_EQ(global(r), global(empty));
             EXPECT_EQ(r.status.statusText(), QString());
             EXPECT_EQ(r.status.statusColor(), Color::gray);
             // One step for the whole wipe, however many things it deletes.
             EXPECT_EQ(r.status.version(), version + 1);
             EXPECT_FALSE(r.status.lastIndexedAt().isValid());
             // The wipe resets the text, the colour and the time of the last index, but leaves the
             // last error alone.
             EXPECT_EQ(r.status.lastError(), QStringLiteral("an earlier failure"));
             // A second wipe finds nothing to delete.
             EXPECT_FALSE(wipeError(r));
         }},
        {"a profiles folder that cannot go: the preferences go, the meta and the marker stay",
         [&](Rig& r) {
             seeded(r);
             // The failure stays in force until the list is cleared, so a second attempt would
             // fail too.
             r.fs.failWhen(QStringLiteral("remove profiles"));
             const std::optional<StyleIndexWipeError> error = wipeError(r);
             ASSERT_TRUE(error);
             EXPECT_EQ(error->code(), StyleIndexWipeError::Code::fileSystem);
             EXPECT_EQ(failedPath(*error), QStringLiteral("profiles"));
             // A failed step does not stop the wipe from deleting the preferences. The meta file
             // and the marker stay, and the marker lets a later start see that the wipe is
             // unfinished.
             EXPECT_FALSE(QFile::exists(r.prefs->filePath()));
             EXPECT_TRUE(QFile::exists(r.data() + QStringLiteral("/meta.json")));
             EXPECT_TRUE(r.indexer->store().hasPendingPrivacyWipe());
             // What is held in memory is dropped even though the files could not all be removed.
             EXPECT_EQ(r.indexer->globalProfile(), StyleProfile());
             // A restart with the marker in place loads nothing and blocks style context.
             r.fs.failing.clear();
             r.open();
             EXPECT_EQ(r.indexer->globalProfile(), StyleProfile());
             EXPECT_TRUE(r.indexer->readState().voiceContextReadsBlocked);
             EXPECT_TRUE(r.indexer->readState().accountContextReadsBlocked);
             // A later wipe completes and opens the store again.
             EXPECT_FALSE(wipeError(r));
             // The marker goes only with a wipe that gets through to the end.
             EXPECT_FALSE(r.indexer->store().hasPendingPrivacyWipe());
         }},
        {"the sample store's error wins over the preferences'",
         [&](Rig& r) {
             seeded(r);
             r.fs.failWhen(QStringLiteral("remove samples"));
             // Both removals fail in the same wipe, but the error has room for one cause. The dot
             // is escaped because the text is used as a pattern.
             r.fs.failWhen(QStringLiteral("remove voice_preferences\\.json"));
             const std::optional<StyleIndexWipeError> error = wipeError(r);
             ASSERT_TRUE(error);
             EXPECT_EQ(failedPath(*error), QStringLiteral("samples"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.act(rig);
        // The flag is released in every case: another wipe is not refused.
        rig.fs.failing.clear();
        // Also run after the cases that failed: an early exit must not leave the indexer marked as
        // busy, or this wipe would be refused.
        EXPECT_FALSE(wipeError(rig));
    }
}

} // namespace
} // namespace quorvane::test
