/*
 * Checks a log of AI requests: how a prompt becomes a short preview without e-mail addresses, and
 * how entries are kept, limited to 200 and stored as JSON. Redaction is tested with fixed
 * examples, against ICU's regular expressions on random text, and against a time limit. The
 * fixture tests read entries() straight after an append but call flush() before looking at the
 * file or the outcome of a write, because writing happens on another thread. Replaced file systems
 * and writers produce the failures, and the fixture's cost caps are handed to each log.
 */
#include "records/RequestLog.h"

#include "FakeClock.h"
#include "TempDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/Json.h"
#include "foundation/Localization.h"
#include "platform/DefaultsStore.h"
#include "platform/notifier/Notifier.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <unicode/regex.h>

#include <atomic>
#include <future>
#include <random>

namespace quorvane {
namespace {

using test::TempDir;

// Refuses each move and leaves the rest to the base class, so an unreadable store cannot be set
// aside.
class NoMoveFileSystem : public FileSystem {
public:
    bool move(const QString&, const QString&) override { return false; }
};

TEST(RequestLogRedact, GivesOneLineAddressFreePreviews)
{
    const QString ellipsis = QStringLiteral("\u2026");
    const struct {
        const char* name;
        QString text;
        qsizetype maxLen;
        QString preview;
    } cases[] = {
        {"address, blank line and words",
         QStringLiteral("Hello there jane.doe+news@mail.example.com\n\nThanks"), 240,
         QStringLiteral("Hello there \u00ABemail\u00BB Thanks")},
        {"tabs and runs of spaces", QStringLiteral("a\t\tb   c\r\nd"), 240, QStringLiteral("a b c d")},
        {"only white space", QStringLiteral("  \n\n \t "), 240, QString()},
        {"leading line break", QStringLiteral("\nHello"), 240, QStringLiteral("Hello")},
        {"240 characters stay whole", QString(240, u'x'), 240, QString(240, u'x')},
        {"241 characters are cut", QString(241, u'x'), 240, QString(240, u'x') + ellipsis},
        {"cut counts user-perceived characters", QString(3, u'e').replace(u'e', QStringLiteral("e\u0301")), 2,
         QStringLiteral("e\u0301e\u0301") + ellipsis},
        {"a one-letter top level is not an address", QStringLiteral("write to a@b.c now"), 240,
         QStringLiteral("write to a@b.c now")},
        {"the match ends at the last dot before two letters", QStringLiteral("mail a@host.example.org.x please"),
         240, QStringLiteral("mail \u00ABemail\u00BB.x please")},
        {"letters after the last good dot are taken greedily", QStringLiteral("x@y.abc9"), 240,
         QStringLiteral("\u00ABemail\u00BB9")},
        {"two addresses in a row", QStringLiteral("a@b.co,c@d.io"), 240,
         QStringLiteral("\u00ABemail\u00BB,\u00ABemail\u00BB")},
        {"a failed domain lets a later address match", QStringLiteral("a@b@c.com"), 240,
         QStringLiteral("a@\u00ABemail\u00BB")},
        {"the domain needs a character before its dot", QStringLiteral("a@.com"), 240, QStringLiteral("a@.com")},
        {"upper-case addresses", QStringLiteral("BOB@EXAMPLE.COM"), 240, QStringLiteral("\u00ABemail\u00BB")},
        {"a non-ASCII letter before the at sign leaves no local part", QStringLiteral("zo\u00EB@x.io"), 240,
         QStringLiteral("zo\u00EB@x.io")},
        {"the ellipsis follows a cut inside white space", QStringLiteral("ab    cd"), 3,
         QStringLiteral("ab ") + ellipsis},
    };
    // The limit does not count the ellipsis: 241 characters become 240 plus the ellipsis. It
    // counts what a reader sees as one character, so two accented letters of two code units each
    // fit a limit of 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RequestLog::redact(c.text, c.maxLen), c.preview);
    }
}

// The pattern itself, run by ICU, on short strings over the characters that matter.
QString icuReplaceAddresses(const QString& text)
{
    // ICU functions do nothing when handed a status that already holds an error, so the single
    // check after the replacement also covers a pattern that failed to compile.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern(u"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
    icu::RegexMatcher matcher(pattern, 0, status);
    // Both string types hold UTF-16, so the units pass over unconverted. The matcher refers to
    // this object and does not copy it, which is why it is a named variable that lives through the
    // replacement.
    const icu::UnicodeString input(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
    matcher.reset(input);
    const icu::UnicodeString out = matcher.replaceAll(icu::UnicodeString(u"\u00ABemail\u00BB"), status);
    EXPECT_TRUE(U_SUCCESS(status));
    // Copies the characters, since the buffer goes away with the ICU string at the end of the
    // function.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

TEST(RequestLogRedact, ReplacesAddressesExactlyAsThePatternDoes)
{
    // The at sign, dot and hyphen are repeated to make near-addresses frequent. The space and the
    // accented letter cannot be part of an address and break runs apart.
    const QString alphabet = QStringLiteral("aZ9._%+-@@..b-x \u00E9");
    // A fixed seed gives the same strings on each run. The remainder is used instead of a standard
    // distribution, whose results may differ between libraries.
    std::mt19937 random(20240531);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(random() % 14);
        for (int i = 0; i < length; ++i)
            text += alphabet[qsizetype(random() % alphabet.size())];
        // Addresses are replaced first and white space collapsed afterwards. Inputs have at most
        // 13 characters, so the limit of 1000 below cannot cut anything.
        const QString expected = icuReplaceAddresses(text).simplified();
        ASSERT_EQ(RequestLog::redact(text, 1000), expected) << text.toStdString();
    }
}

TEST(RequestLogRedact, StaysLinearOnLongRunsWithoutAnAddress)
{
    // A backtracking matcher needs quadratic time here; a prompt this size must stay quick.
    const QString text = QString(200'000, u'a') + QStringLiteral("@") + QString(200'000, u'b');
    QElapsedTimer timer;
    timer.start();
    // No dot follows the at sign, so nothing is replaced and the preview is simply the first ten
    // letters.
    EXPECT_EQ(RequestLog::redact(text, 10), QString(10, u'a') + QStringLiteral("\u2026"));
    EXPECT_LT(timer.elapsed(), 2000);
}

// Members are built in the order of their declaration, and later ones use earlier ones: the
// tracker takes its paths from dir, and the caps take the defaults, the tracker and the notifier.
// Reordering them would hand out objects that do not exist yet.
class RequestLogTest : public ::testing::Test {
protected:
    RequestLogTest()
        : sleeper(clock)
        , time(clock, sleeper)
        , tracker(dir.file("usage.json"), dir.file("legacy/usage.json"))
        , caps(defaults, tracker, &notifier)
    {
        // The caps are only checked here; keep them out of the way of the log's own tests.
        caps.setDailySoftCapUSD(0);
        caps.setMonthlySoftCapUSD(0);
    }

    // An empty writer leaves the log with its own way of writing. The log gets a pointer to the
    // caps and a reference to fs, so both must outlive it.
    std::unique_ptr<RequestLog> open(FileSystem& fs = FileSystem::real(), AtomicWriter writer = {})
    {
        return std::make_unique<RequestLog>(dir.file("requestlog.json"), dir.file("legacy/requestlog.json"), fs,
                                            std::move(writer), &caps);
    }
    // Reads the file as it is on disk, so a test calls flush() first to see its latest entries
    // there.
    QList<RequestLogEntry> stored() const
    {
        return decodeJson<QList<RequestLogEntry>>(dir.read("requestlog.json"));
    }
    QStringList unreadableCopies() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("requestlog.unreadable-*.json")}, QDir::Files);
    }

    TempDir dir;
    FakeClock clock;
    FakeSleeper sleeper;
    ScopedDefaultTime time;
    DefaultsStore defaults;
    RecordingNotifier notifier;
    CostTracker tracker;
    CostCaps caps;
};

TEST_F(RequestLogTest, AppendLogsTheCallNewestFirstWithEstimates)
{
    auto log = open();
    log->append(AIProviderKind::ollama, QStringLiteral("complete"), QString(), QString());
    clock.advance(std::chrono::seconds(1));
    log->append(AIProviderKind::claude, QStringLiteral("reply"), QStringLiteral("Write to bob@example.com"),
                QString(9, u'z'));

    ASSERT_EQ(log->entries().size(), 2);
    const RequestLogEntry& newest = log->entries().first();
    EXPECT_EQ(newest.provider, QStringLiteral("claude"));
    EXPECT_EQ(newest.action, QStringLiteral("reply"));
    EXPECT_EQ(newest.date, clock.now());
    EXPECT_EQ(newest.promptPreview, QStringLiteral("Write to \u00ABemail\u00BB"));
    // The estimate fits four characters to a token, rounded down: the prompt has 24 characters,
    // giving 6, where its 16-character preview would give 4. Nine characters of output give 2, and
    // the empty texts below still count as 1.
    EXPECT_EQ(newest.inputTokens, 6); // tokens of the full prompt, not of the preview
    EXPECT_EQ(newest.outputTokens, 2);
    const RequestLogEntry& oldest = log->entries().last();
    EXPECT_EQ(oldest.inputTokens, 1);
    EXPECT_EQ(oldest.outputTokens, 1);
    EXPECT_TRUE(oldest.promptPreview.isEmpty());
    EXPECT_NE(newest.id, oldest.id);

    log->flush();
    EXPECT_EQ(stored(), log->entries());
    EXPECT_FALSE(log->persistenceFailed());
    // A second log on the same path has to load the same entries in the same order.
    EXPECT_EQ(open()->entries(), log->entries());
}

TEST_F(RequestLogTest, The201stAppendDropsTheOldest)
{
    // Two hundred flushed writes would only slow the test down.
    auto log = open(FileSystem::real(), [](const QByteArray& bytes, const QString& path) {
        QFile file(path);
        // A writer reports failure by throwing, and a short write counts as one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("write failed");
    });
    // The calls are numbered 0 to 200, so "call 0" is the one that drops out.
    for (int i = 0; i < 201; ++i)
        log->append(AIProviderKind::groq, QStringLiteral("call %1").arg(i), QString(), QString());
    ASSERT_EQ(log->entries().size(), 200);
    EXPECT_EQ(log->entries().first().action, QStringLiteral("call 200"));
    EXPECT_EQ(log->entries().last().action, QStringLiteral("call 1"));
    log->flush();
    const QList<RequestLogEntry> file = stored();
    EXPECT_EQ(file.size(), 200);
    EXPECT_EQ(file, log->entries());
}

TEST_F(RequestLogTest, WipeWritesAnEmptyArray)
{
    auto log = open();
    log->append(AIProviderKind::openai, QStringLiteral("complete"), QStringLiteral("hi"), QStringLiteral("yo"));
    log->setEntries({});
    log->save();
    log->flush();
    // An empty array is still valid JSON, so the next log loads it as an empty list and not as an
    // unreadable file.
    EXPECT_EQ(dir.read("requestlog.json"), "[]");
    EXPECT_TRUE(open()->entries().isEmpty());
}

TEST_F(RequestLogTest, UnreadableFileAtStartIsMovedAsideAndTheNextAppendWritesAFreshOne)
{
    // The first text is not JSON at all; the second parses but its entry has nothing except an id.
    // Both count as unreadable.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"([{"id":"x"}])")}) {
        SCOPED_TRACE(bad.toStdString());
        // Removes the copy from the previous round, so the count of one below refers to this
        // round.
        for (const QString& copy : unreadableCopies())
            QFile::remove(dir.file(copy));
        dir.write("requestlog.json", bad);
        auto log = open();
        EXPECT_TRUE(log->entries().isEmpty());
        EXPECT_TRUE(log->hasLoadRecoveryWarning());
        // The failure flag is set by the load itself, before anything is written, and the
        // successful write below clears it.
        EXPECT_TRUE(log->persistenceFailed());
        ASSERT_EQ(unreadableCopies().size(), 1);
        EXPECT_EQ(dir.read(unreadableCopies().first()), bad);

        log->append(AIProviderKind::gemini, QStringLiteral("complete"), QStringLiteral("p"), QStringLiteral("r"));
        log->flush();
        EXPECT_FALSE(log->persistenceFailed());
        EXPECT_EQ(stored().size(), 1);
    }
}

TEST_F(RequestLogTest, UnreadableFileThatCannotBeMovedBlocksEveryWrite)
{
    // Declared before the log, which receives it by reference and must be destroyed first.
    NoMoveFileSystem noMove;
    dir.write("requestlog.json", "{");
    auto log = open(noMove);
    EXPECT_TRUE(log->writesBlockedByUnreadableStore());
    log->append(AIProviderKind::grok, QStringLiteral("complete"), QStringLiteral("p"), QStringLiteral("r"));
    // Blocking concerns the file alone: the entry is still kept in memory.
    EXPECT_EQ(log->entries().size(), 1);
    EXPECT_TRUE(log->persistenceFailed());
    log->setEntries({});
    log->save();
    EXPECT_TRUE(log->persistenceFailed());
    EXPECT_EQ(dir.read("requestlog.json"), "{");
}

TEST_F(RequestLogTest, AFailedSaveIsReportedAndTheNextOneClearsIt)
{
    // Atomic because this thread changes it while the writer reads it on another. It is declared
    // before the log so that the writer's reference stays valid for as long as the log can write.
    std::atomic<bool> fail = true;
    RequestLog log(dir.file("requestlog.json"), dir.file("legacy.json"), FileSystem::real(),
                   [&](const QByteArray& bytes, const QString& path) {
                       if (fail)
                           throw std::runtime_error("read-only");
                       writeFileAtomically(path, bytes);
                   },
                   &caps);
    log.append(AIProviderKind::deepseek, QStringLiteral("complete"), QStringLiteral("p"), QStringLiteral("r"));
    EXPECT_EQ(log.entries().size(), 1);
    // The failure is known once the write has run, so the flag is checked after flush(). The entry
    // stays in memory, and the later save() writes it without a new append.
    log.flush();
    EXPECT_TRUE(log.persistenceFailed());
    fail = false;
    log.save();
    log.flush();
    EXPECT_FALSE(log.persistenceFailed());
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(RequestLogTest, AppendIsReadableAtOnceWhileTheWriteWaitsOnAnotherThread)
{
    // The write waits for the test's go-ahead: were it on the calling thread, it would wait
    // out its bound there, and the thread check below fails.
    std::promise<void> go;
    // A shared future can be copied into the writer and waited on once for each write. After
    // set_value() every further wait returns at once.
    std::shared_future<void> goAhead = go.get_future().share();
    std::atomic<QThread*> writer = nullptr;
    auto log = open(FileSystem::real(), [&, goAhead](const QByteArray& bytes, const QString& path) {
        writer = QThread::currentThread();
        (void)goAhead.wait_for(std::chrono::seconds(5));
        writeFileAtomically(path, bytes);
    });
    log->append(AIProviderKind::claude, QStringLiteral("first"), QStringLiteral("p"), QStringLiteral("r"));
    log->append(AIProviderKind::claude, QStringLiteral("second"), QStringLiteral("p"), QStringLiteral("r"));
    // Read while the writer is still held back, so these entries cannot depend on a finished
    // write.
    ASSERT_EQ(log->entries().size(), 2);
    EXPECT_EQ(log->entries().first().action, QStringLiteral("second"));
    go.set_value();

    // The go-ahead has to come before this call; otherwise flush() would sit through the writer's
    // own wait of up to five seconds.
    ASSERT_TRUE(log->flush(QDeadlineTimer(std::chrono::seconds(10))));
    EXPECT_NE(writer.load(), QThread::currentThread());
    EXPECT_FALSE(log->persistenceFailed());
    // The newest state is what the file holds, whichever writes were folded together.
    EXPECT_EQ(stored(), log->entries());
}

TEST_F(RequestLogTest, EveryAppendChecksTheCapsAfterTheUsageRecord)
{
    // Small enough for the usage below to exceed it. The monthly cap stays at 0, so a single
    // notice, the daily one, is expected.
    caps.setDailySoftCapUSD(0.000001);
    auto log = open();
    // The tracked call hands over the usage record first, then logs.
    tracker.record(AIProviderKind::claude, QStringLiteral("m"), QString(400, u'p'), QString(400, u'r'));
    log->append(AIProviderKind::claude, QStringLiteral("complete"), QString(400, u'p'), QString(400, u'r'));
    ASSERT_EQ(notifier.delivered().size(), 1);
    EXPECT_EQ(notifier.delivered().first().title, quorvane::tr("cost.cap_daily_title"));
}

} // namespace
} // namespace quorvane
