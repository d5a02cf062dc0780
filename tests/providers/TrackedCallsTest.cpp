/*
 * Runs tracked completions, whole and streamed, against a provider that answers from a script, and
 * checks what is masked, restored, recorded and counted. A call masks the texts for a cloud
 * provider if the setting asks for it, restores placeholders in the answer, records usage and a
 * log entry, and then raises the completion count through a job on the main thread. Settings, cost
 * tracker and log reach the call through one services struct, so the tests read its effects from
 * the same objects. Calls that fail or are cancelled before the records are written leave them all
 * untouched.
 */
#include "AsyncSupport.h"
#include "TempDir.h"

#include "platform/DefaultsStore.h"
#include "providers/AIProvider.h"
#include "providers/PersonalDetailMasker.h"
#include "records/CostCaps.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "records/TokenEstimate.h"
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::testing;

namespace {

// A provider that answers from a script and remembers what it was sent.
class ScriptedProvider final : public AIProvider {
public:
    using AIProvider::complete;

    explicit ScriptedProvider(AIProviderKind kind)
        : m_kind(kind)
    {
    }

    AIProviderKind kind() const override { return m_kind; }

    QCoro::Task<QString> complete(QString system, AIConversation messages, CancellationToken token) override
    {
        // Stored before anything can throw, so a test can see what was sent even if the call then
        // fails.
        seenSystem = system;
        seenMessages = messages;
        if (duringCall)
            duringCall();
        // A real call in flight ends with the cancellation error.
        token.throwIfCancelled();
        if (error)
            std::rethrow_exception(error);
        // (A copy: returning a member from a coroutine would move out of it.)
        QString reply = answer;
        co_return reply;
    }

    // Writes all chunks before it returns, so a reader finds them waiting, and a scripted error
    // comes after them rather than instead of them.
    AITextStream completeStream(QString system, AIConversation messages, CancellationToken token) override
    {
        seenSystem = system;
        seenMessages = messages;
        auto [stream, writer] = AITextStream::create(token);
        for (const QString& chunk : chunks)
            writer.yield(chunk);
        if (error) {
            writer.fail(error);
        } else if (holdOpen) {
            // Ends only when its reader goes away, like a server that keeps talking.
            auto open = std::make_shared<AITextStreamWriter>(std::move(writer));
            // The callback shares ownership of the writer, which therefore outlives this method,
            // and the registration is kept in a member for the same reason. A second held-open
            // stream from the same provider replaces the first registration.
            m_closeOnCancel = open->token().onCancel([open] { open->finish(); });
        } else {
            writer.finish();
        }
        return std::move(stream);
    }

    // The answer serves complete and the chunks serve completeStream; neither method looks at the
    // other's text.
    QString answer;
    QStringList chunks;
    // Null means success. Otherwise complete throws it, and completeStream fails the stream with
    // it.
    std::exception_ptr error;
    // Has an effect only in completeStream and only without an error, because the error is checked
    // first.
    bool holdOpen = false;
    // Runs inside complete, just before the token check, so a test can cancel a call that is
    // already in flight.
    std::function<void()> duringCall;

    // What the latest call received, after any masking; the next call overwrites it.
    QString seenSystem;
    AIConversation seenMessages;

private:
    AIProviderKind m_kind;
    CancellationRegistration m_closeOnCancel;
};

const QString address = QStringLiteral("ann@example.com");

class TrackedCallsTest : public ::testing::Test {
protected:
    // Masking starts switched on; tests that need it off switch it off themselves.
    TrackedCallsTest() { settings.setMaskPersonalDetails(true); }

    std::shared_ptr<ScriptedProvider> provider(AIProviderKind kind = AIProviderKind::claude)
    {
        return std::make_shared<ScriptedProvider>(kind);
    }

    // Usage recorded so far (the tracker's queue is waited for).
    UsageTotals usage() { return costs.totals(QDateTime::fromSecsSinceEpoch(0)); }

    // Lets the main-thread jobs the calls queued run.
    void settle()
    {
        // Two rounds, so that a job queued while the first one runs gets its turn as well.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void expectNothingRecorded(AIProviderKind kind = AIProviderKind::claude)
    {
        // The completion count is raised by a queued job, so without settling first a zero could
        // just mean that the job has not run yet.
        settle();
        EXPECT_TRUE(log.entries().isEmpty());
        EXPECT_EQ(usage(), UsageTotals{});
        EXPECT_EQ(settings.completionCount(kind), 0);
    }

    // The order of these members matters: each is built from ones above it and destroyed before
    // them. The folder comes first, so it outlasts the stores that keep their files in it.
    test::TempDir dir;
    DefaultsStore defaults;
    AppSettings settings{defaults};
    CostTracker costs{dir.file("usage.json"), dir.file("old-usage.json")};
    CostCaps caps{defaults, costs};
    RequestLog log{dir.file("requestlog.json"), dir.file("old-requestlog.json"), FileSystem::real(), {}, &caps};
    // Holds pointers, so a setting changed between two calls is seen by the second one.
    TrackingServices services{&settings, &costs, &log};
};

TEST(TrackedCalls, AccountingPromptIsSystemThenEachMessageOnItsOwnLine)
{
    // The line break after the system text is there even without messages, as in "abc\n", while
    // the last message gets none.
    const AIConversation two{{AIMessage::Role::user, QStringLiteral("d")}, {AIMessage::Role::assistant, QStringLiteral("e")}};
    EXPECT_EQ(AIProvider::accountingPrompt(QStringLiteral("abc"), two), QStringLiteral("abc\nd\ne"));
    EXPECT_EQ(AIProvider::accountingPrompt(QStringLiteral("abc"), {}), QStringLiteral("abc\n"));
}

TEST_F(TrackedCallsTest, OnlyCloudProvidersAreMaskedAndOnlyWhenTheUserWantsIt)
{
    for (const AIProviderKind kind : allAIProviderKinds) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        const auto p = provider(kind);
        // Even an explicit request for masking gives a local provider no masker.
        EXPECT_EQ(p->personalDetailMasker(true) != nullptr, isCloudProvider(kind));
        EXPECT_FALSE(p->personalDetailMasker(false));
        // Without an explicit choice (nullopt) the user's setting decides.
        settings.setMaskPersonalDetails(false);
        EXPECT_FALSE(p->personalDetailMasker(std::nullopt, services));
        settings.setMaskPersonalDetails(true);
        EXPECT_EQ(p->personalDetailMasker(std::nullopt, services) != nullptr, isCloudProvider(kind));
    }
    // A fresh masker per call: placeholders never carry over.
    const auto p = provider();
    EXPECT_NE(p->personalDetailMasker(true), p->personalDetailMasker(true));
}

TEST_F(TrackedCallsTest, MaskedTextLeavesRestoredTextComesBackMaskedTextIsRecorded)
{
    // A fixed model name lets the test work out the expected cost itself further down.
    settings.setModelOverrides({{AIProviderKind::claude, QStringLiteral("claude-test")}});
    const auto p = provider();
    // The answer uses the placeholder that the message's address is given, so restoring must turn
    // it back into the address.
    p->answer = QStringLiteral("Sure, I will write to [EMAIL_1] about the long overdue invoice.");

    const auto outcome = await(p->completeTracked(QStringLiteral("You write mail for ") + address,
                                                  {{AIMessage::Role::user, QStringLiteral("Reply to ") + address}}, {},
                                                  {}, services));
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(*outcome.value, QStringLiteral("Sure, I will write to ann@example.com about the long overdue invoice."));
    EXPECT_FALSE(p->seenSystem.contains(address));
    EXPECT_TRUE(p->seenMessages[0].text.endsWith(QStringLiteral("[EMAIL_1]")));

    // Usage and the log see the masked prompt and the raw answer, not the restored one.
    const QString prompt = AIProvider::accountingPrompt(p->seenSystem, p->seenMessages);
    ASSERT_EQ(log.entries().size(), 1);
    const RequestLogEntry& entry = log.entries().first();
    EXPECT_EQ(entry.provider, QStringLiteral("claude"));
    EXPECT_EQ(entry.action, QStringLiteral("complete"));
    EXPECT_EQ(entry.inputTokens, estimateTokens(prompt));
    EXPECT_EQ(entry.outputTokens, estimateTokens(p->answer));
    EXPECT_EQ(entry.responsePreview, p->answer);
    // Guards the checks above: the placeholder has 9 characters and the address 15, and if both
    // texts had the same estimate, the test could not tell which of them was recorded.
    EXPECT_NE(estimateTokens(p->answer), estimateTokens(*outcome.value));
    const UsageTotals totals = usage();
    EXPECT_EQ(totals.input, estimateTokens(prompt));
    EXPECT_EQ(totals.output, estimateTokens(p->answer));
    EXPECT_DOUBLE_EQ(totals.cost, CostTracker::estimatedCost(QStringLiteral("claude"), QStringLiteral("claude-test"),
                                                              totals.input, totals.output));
    // The records are there as soon as the call ends, but the count waits for its job on the main
    // thread.
    settle();
    EXPECT_EQ(settings.completionCount(AIProviderKind::claude), 1);
}

TEST_F(TrackedCallsTest, LocalProvidersAndMaskingOffSendTheTextsAsTheyAre)
{
    const auto check = [&](AIProviderKind kind) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        const auto p = provider(kind);
        // With no masker at work, text that looks like a placeholder is ordinary text and must
        // come back unchanged.
        p->answer = QStringLiteral("Will do, [EMAIL_1] stays as it is");
        const auto outcome = await(p->completeTracked(address, {}, {}, {}, services));
        EXPECT_EQ(outcome.value, p->answer);
        EXPECT_EQ(p->seenSystem, address);
    };
    check(AIProviderKind::ollama);
    check(AIProviderKind::localopenai);
    check(AIProviderKind::apple);
    settings.setMaskPersonalDetails(false);
    check(AIProviderKind::openai);
    // One entry for each of the four checks: calls that are not masked are still recorded.
    EXPECT_EQ(log.entries().size(), 4);
}

TEST_F(TrackedCallsTest, AFailedOrCancelledCallRecordsNothing)
{
    const auto failing = provider();
    failing->error = std::make_exception_ptr(AIError::decode());
    const auto failed = await(failing->completeTracked(QStringLiteral("s"), {}, {}, {}, services));
    EXPECT_EQ(errorAs<AIError>(failed.error), AIError::decode());

    CancellationSource source;
    const auto slow = provider();
    slow->answer = QStringLiteral("too late");
    // The token is cancelled inside the call, so complete throws at its token check and the answer
    // never gets out.
    slow->duringCall = [&] { source.cancel(); };
    const auto cancelled = await(slow->completeTracked(QStringLiteral("s"), {}, {}, source.token(), services));
    EXPECT_TRUE(errorAs<CancelledError>(cancelled.error));

    expectNothingRecorded();
}

TEST_F(TrackedCallsTest, CancelledAfterTheLogEntryKeepsTheRecordsButIsNotCounted)
{
    CancellationSource source;
    // The lambda runs while the signal is being emitted, which puts the cancellation exactly
    // between the log entry and the completion count.
    QObject::connect(&log, &RequestLog::entriesChanged, [&] { source.cancel(); });
    const auto p = provider();
    p->answer = QStringLiteral("done");
    const auto outcome = await(p->completeTracked(QStringLiteral("s"), {}, {}, source.token(), services));
    EXPECT_TRUE(errorAs<CancelledError>(outcome.error));
    settle();
    EXPECT_EQ(log.entries().size(), 1);
    // The provider had already answered, so its tokens stay recorded although the caller gets the
    // cancellation error instead of the text.
    EXPECT_EQ(usage().output, estimateTokens(QStringLiteral("done")));
    EXPECT_EQ(settings.completionCount(AIProviderKind::claude), 0);
}

TEST_F(TrackedCallsTest, StreamRestoresChunkByChunkNeverHandsOnEmptyOnesAndFlushesTheTail)
{
    const auto p = provider();
    // The first chunk is only the start of a placeholder; the tail stays held back until
    // the end.
    p->chunks = {QStringLiteral("[EMA"), QStringLiteral("IL_1] is the address we have on file for "),
                 QStringLiteral("the account, [EMAIL_1]")};
    const StreamResult result = drain(p->completeStreamTracked(
        QStringLiteral("draft-reply"), QStringLiteral("s"), {{AIMessage::Role::user, address}}, {}, services));
    ASSERT_FALSE(result.error);
    // Compared as one joined text, because where the restored chunks are cut is up to the
    // restoring code.
    EXPECT_EQ(result.chunks.join(QString()),
              QStringLiteral("ann@example.com is the address we have on file for the account, ann@example.com"));
    for (const QString& chunk : result.chunks)
        EXPECT_FALSE(chunk.isEmpty());
    EXPECT_TRUE(result.chunks.last().endsWith(address)) << "the held-back tail comes last";

    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().first().action, QStringLiteral("draft-reply"));
    // The estimate covers the chunks as the provider sent them, placeholders included, not the
    // restored text.
    EXPECT_EQ(log.entries().first().outputTokens, estimateTokens(p->chunks.join(QString())));
    settle();
    EXPECT_EQ(settings.completionCount(AIProviderKind::claude), 1);
}

TEST_F(TrackedCallsTest, StreamErrorsComeAfterTheDeliveredChunksAndRecordNothing)
{
    // A local provider is not masked, so no text is held back and the chunk arrives exactly as
    // written.
    const auto p = provider(AIProviderKind::ollama);
    p->chunks = {QStringLiteral("Hello")};
    p->error = std::make_exception_ptr(AIError::http(500, QStringLiteral("boom")));
    const StreamResult result =
        drain(p->completeStreamTracked(QStringLiteral("draft-reply"), QStringLiteral("s"), {}, {}, services));
    EXPECT_EQ(result.chunks, QStringList{QStringLiteral("Hello")});
    EXPECT_EQ(errorAs<AIError>(result.error), AIError::http(500, QStringLiteral("boom")));
    expectNothingRecorded(AIProviderKind::ollama);
}

TEST_F(TrackedCallsTest, AConsumerThatStopsReadingEndsTheStreamQuietly)
{
    const auto p = provider(AIProviderKind::ollama);
    p->chunks = {QStringLiteral("first")};
    p->holdOpen = true;
    AITextStream stream =
        p->completeStreamTracked(QStringLiteral("draft-reply"), QStringLiteral("s"), {}, {}, services);
    // The provider holds this stream open, so nothing but the cancellation can end it. Reading
    // stops without an error, and the delivered text is not recorded.
    const StreamResult result = drain(stream, [&](const QStringList&) { stream.cancel(); });
    EXPECT_EQ(result.chunks, QStringList{QStringLiteral("first")});
    EXPECT_FALSE(result.error);
    expectNothingRecorded(AIProviderKind::ollama);

    // A caller's cancellation ends it the same way.
    CancellationSource source;
    AITextStream cancelled =
        p->completeStreamTracked(QStringLiteral("draft-reply"), QStringLiteral("s"), {}, source.token(), services);
    // Unlike completeTracked, which reports a CancelledError, a stream cancelled through the
    // caller's token just ends.
    const StreamResult byCaller = drain(cancelled, [&](const QStringList&) { source.cancel(); });
    EXPECT_FALSE(byCaller.error);
    expectNothingRecorded(AIProviderKind::ollama);
}

} // namespace
