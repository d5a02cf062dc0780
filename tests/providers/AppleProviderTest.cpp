#include "AsyncSupport.h"

#include "foundation/Localization.h"
#include "providers/AppleProvider.h"
#include "providers/ProviderReadiness.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace quorvane;
using namespace quorvane::testing;
using namespace std::chrono_literals;

namespace {

// Blocks until `token` is cancelled (or a generous safety limit passes).
void waitForCancellation(const CancellationToken& token)
{
    std::mutex lock;
    std::condition_variable woken;
    bool cancelled = false;
    CancellationRegistration registration = token.onCancel([&] {
        std::lock_guard guard(lock);
        cancelled = true;
        woken.notify_all();
    });
    std::unique_lock guard(lock);
    woken.wait_for(guard, 10s, [&] { return cancelled; });
}

// A model that answers from a script and records what it was asked.
class ScriptedModel final : public OnDeviceModel {
public:
    struct Script {
        bool supported = true;
        AppleProviderAvailability availability = AppleProviderAvailability::available;
        QString answer;
        QStringList snapshots;
        // After the answer or the snapshots: wait until cancelled.
        bool hangs = false;
        std::exception_ptr failure;
    };

    struct Asked {
        QString instructions;
        QString prompt;
        OnDeviceGenerationOptions options;
    };

    explicit ScriptedModel(Script script)
        : m_script(std::move(script))
    {
    }

    bool isSupported() const override { return m_script.supported; }
    AppleProviderAvailability availability() override
    {
        ++availabilityAsked;
        return m_script.availability;
    }
    std::unique_ptr<OnDeviceSession> makeSession(const QString& instructions) override;

    std::vector<Asked> asked() const
    {
        std::lock_guard guard(m_lock);
        return m_asked;
    }

    std::atomic<int> availabilityAsked = 0;
    std::atomic<int> sawCancellation = 0;

private:
    friend class ScriptedSession;
    Script m_script;
    mutable std::mutex m_lock;
    std::vector<Asked> m_asked;
};

class ScriptedSession final : public OnDeviceSession {
public:
    ScriptedSession(ScriptedModel& model, QString instructions)
        : m_model(model)
        , m_instructions(std::move(instructions))
    {
    }

    QString respond(const QString& prompt, const OnDeviceGenerationOptions& options, const CancellationToken& token) override
    {
        record(prompt, options);
        finishScript(token);
        return m_model.m_script.answer;
    }

    void streamResponse(const QString& prompt, const OnDeviceGenerationOptions& options,
                        const std::function<bool(const QString&)>& onSnapshot, const CancellationToken& token) override
    {
        record(prompt, options);
        for (const QString& snapshot : m_model.m_script.snapshots) {
            if (!onSnapshot(snapshot))
                return;
        }
        finishScript(token);
    }

private:
    void record(const QString& prompt, const OnDeviceGenerationOptions& options)
    {
        std::lock_guard guard(m_model.m_lock);
        m_model.m_asked.push_back({m_instructions, prompt, options});
    }
    void finishScript(const CancellationToken& token)
    {
        if (m_model.m_script.hangs) {
            waitForCancellation(token);
            if (token.isCancelled())
                ++m_model.sawCancellation;
        }
        if (m_model.m_script.failure)
            std::rethrow_exception(m_model.m_script.failure);
    }

    ScriptedModel& m_model;
    QString m_instructions;
};

std::unique_ptr<OnDeviceSession> ScriptedModel::makeSession(const QString& instructions)
{
    return std::make_unique<ScriptedSession>(*this, instructions);
}

class AppleProviderTest : public ::testing::Test {
protected:
    AppleProviderTest() { installTranslations(); }
    ~AppleProviderTest() override { OnDeviceModel::setShared(nullptr); }

    std::shared_ptr<ScriptedModel> install(ScriptedModel::Script script)
    {
        auto model = std::make_shared<ScriptedModel>(std::move(script));
        OnDeviceModel::setShared(model);
        return model;
    }

    static AIError unavailableError(const std::exception_ptr& error)
    {
        const auto aiError = errorAs<AIError>(error);
        EXPECT_TRUE(aiError);
        EXPECT_EQ(aiError ? aiError->kind() : AIError::Kind::decode, AIError::Kind::providerUnavailable);
        return aiError.value_or(AIError::decode());
    }
};

const AIConversation conversation{
    {AIMessage::Role::user, QStringLiteral("First")},
    {AIMessage::Role::system, QStringLiteral("not in the prompt")},
    {AIMessage::Role::assistant, QStringLiteral("Second")},
    {AIMessage::Role::user, QStringLiteral("Third")},
};

} // namespace

TEST_F(AppleProviderTest, OnThisSystemTheModelIsUnavailable)
{
    AppleProvider provider;
    const QString text = tr("provider.apple.requires_macos_26");
    EXPECT_EQ(unavailableError(await(provider.complete(QString(), conversation)).error).text(), text);
    const StreamResult streamed = drain(provider.completeStream(QString(), conversation));
    EXPECT_TRUE(streamed.chunks.isEmpty());
    EXPECT_EQ(unavailableError(streamed.error).text(), text);
}

TEST_F(AppleProviderTest, AModelThatIsNotReadyIsNeverAsked)
{
    const struct {
        AppleProviderAvailability availability;
        const char* detail;
    } cases[] = {
        {AppleProviderAvailability::modelNotReady, "provider.readiness.apple_setup"},
        {AppleProviderAvailability::appleIntelligenceNotEnabled, "provider.readiness.apple_setup"},
        {AppleProviderAvailability::deviceNotEligible, "provider.readiness.apple_unavailable"},
        {AppleProviderAvailability::unavailable, "provider.readiness.apple_unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        const auto model = install({.availability = c.availability, .answer = QStringLiteral("never")});
        AppleProvider provider;
        EXPECT_EQ(unavailableError(await(provider.complete(QString(), conversation)).error).text(), tr(c.detail));
        EXPECT_EQ(unavailableError(drain(provider.completeStream(QString(), conversation)).error).text(), tr(c.detail));
        EXPECT_TRUE(model->asked().empty());
    }

    // An unsupported system is not even asked for readiness.
    const auto unsupported = install({.supported = false});
    EXPECT_TRUE(errorAs<AIError>(await(AppleProvider().complete(QString(), conversation)).error));
    EXPECT_EQ(unsupported->availabilityAsked, 0);
}

TEST_F(AppleProviderTest, FoldsTheConversationAndPassesTheConstraints)
{
    const auto model = install({.answer = QStringLiteral(" Dear Ana,\n")});
    AppleProvider provider;
    using Sampling = OnDeviceGenerationOptions::Sampling;
    const struct {
        const char* name;
        AICompletionConstraints constraints;
        OnDeviceGenerationOptions options;
    } cases[] = {
        {"none", {}, {}},
        {"greedy", {.greedy = true}, {Sampling::greedy, 0.0, std::nullopt}},
        {"token limit", {.maximumResponseTokens = 64}, {Sampling::modelDefault, std::nullopt, 64}},
        {"both", {true, 8}, {Sampling::greedy, 0.0, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(await(provider.complete(QStringLiteral("Be brief."), conversation, c.constraints)).value,
                  QStringLiteral(" Dear Ana,\n"));
        const auto asked = model->asked();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().options, c.options);
        EXPECT_EQ(asked.back().instructions, QStringLiteral("Be brief."));
        EXPECT_EQ(asked.back().prompt, QStringLiteral("First\n\nSecond\n\nThird"));
    }
    // Without constraints; a conversation of system messages is an empty prompt.
    ASSERT_TRUE(await(provider.complete(QString(), {{AIMessage::Role::system, QStringLiteral("x")}})).value);
    EXPECT_EQ(model->asked().back().options, OnDeviceGenerationOptions{});
    EXPECT_EQ(model->asked().back().prompt, QString());
    EXPECT_EQ(model->asked().back().instructions, QString());
}

TEST_F(AppleProviderTest, TheTimeLimitAndTheCallerEndTheWait)
{
    const auto model = install({.answer = QStringLiteral("too late"), .hangs = true});
    AppleProvider quick(AIProviderKind::apple, 30ms);
    const AIError timedOut = unavailableError(await(quick.complete(QString(), conversation)).error);
    EXPECT_EQ(timedOut.text(), trFormat("provider.apple.timeout", QStringLiteral("0s")));
    EXPECT_TRUE(spinUntil([&] { return model->sawCancellation == 1; }));

    // The caller's cancellation wins at once over a long limit.
    CancellationSource caller;
    AppleProvider patient;
    auto call = patient.complete(QString(), conversation, caller.token());
    ASSERT_TRUE(spinUntil([&] { return model->asked().size() == 2; }));
    caller.cancel();
    EXPECT_TRUE(errorAs<CancelledError>(await(std::move(call)).error));
    EXPECT_TRUE(spinUntil([&] { return model->sawCancellation == 2; }));

    // A model error is the call's error.
    install({.failure = std::make_exception_ptr(std::runtime_error("model failed"))});
    EXPECT_TRUE(errorAs<std::runtime_error>(await(patient.complete(QString(), conversation)).error));
}

TEST_F(AppleProviderTest, StreamsWhatEachSnapshotAdds)
{
    const struct {
        const char* name;
        QStringList snapshots;
        QStringList chunks;
    } cases[] = {
        {"growing text", {"A", "AB", "AB", "ABC"}, {"A", "B", "C"}},
        // A mark that joins the last character adds no character, but it is new text.
        {"combining mark", {"Caf", "Cafe", "Cafe\u0301", "Cafe\u0301!"}, {"Caf", "e", "\u0301", "!"}},
        {"emoji modifier", {"\U0001F44D", "\U0001F44D\U0001F3FD", "\U0001F44D\U0001F3FD ok"},
         {"\U0001F44D", "\U0001F3FD", " ok"}},
        {"a snapshot that does not extend the text is skipped", {"Hello", "Help", "Hello there"}, {"Hello", " there"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install({.snapshots = c.snapshots});
        const StreamResult result = drain(AppleProvider().completeStream(QStringLiteral("sys"), conversation));
        EXPECT_EQ(result.chunks, c.chunks);
        EXPECT_EQ(result.chunks.join(QString()), c.snapshots.back());
        EXPECT_FALSE(result.error);
    }
}

TEST_F(AppleProviderTest, AStreamEndsAtItsTimeLimitOrWhenItsReaderLeaves)
{
    // The limit covers the whole stream; what was delivered stays delivered.
    const auto model = install({.snapshots = {"Part"}, .hangs = true});
    const StreamResult late = drain(AppleProvider(AIProviderKind::apple, 30ms).completeStream(QString(), conversation));
    EXPECT_EQ(late.chunks, QStringList{"Part"});
    EXPECT_EQ(unavailableError(late.error).text(), trFormat("provider.apple.timeout", QStringLiteral("0s")));
    EXPECT_TRUE(spinUntil([&] { return model->sawCancellation == 1; }));

    // The reader stops after the first piece: the model is cancelled, nothing more comes.
    AITextStream stream = AppleProvider().completeStream(QString(), conversation);
    const StreamResult stopped = drain(stream, [&](const QStringList&) { stream.cancel(); });
    EXPECT_EQ(stopped.chunks, QStringList{"Part"});
    EXPECT_FALSE(stopped.error);
    EXPECT_TRUE(spinUntil([&] { return model->sawCancellation == 2; }));

    install({.snapshots = {"a"}, .failure = std::make_exception_ptr(std::runtime_error("model failed"))});
    const StreamResult failed = drain(AppleProvider().completeStream(QString(), conversation));
    EXPECT_EQ(failed.chunks, QStringList{"a"});
    EXPECT_TRUE(errorAs<std::runtime_error>(failed.error));
}
