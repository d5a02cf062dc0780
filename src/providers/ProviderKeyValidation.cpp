/*
 * Stores a typed key, tries it with one short request and records the result, and separately opens
 * connections ahead of use. saveAndTest() runs in two stages: the keyring write in the pool, then
 * the provider call, which starts only if the write succeeded. Either stage turns an exception
 * into a failure Outcome, with its text from providerErrorDescription() and its cause from
 * ProviderFailure::classify(), and ProviderKeyVerdicts is told before the Outcome is returned. The
 * warm-up half takes its hosts from the providers' own endpoints.
 */
#include "providers/ProviderKeyValidation.h"

#include "foundation/Graphemes.h"
#include "foundation/Localization.h"
#include "providers/AIRouter.h"
#include "providers/ClaudeProvider.h"
#include "providers/GeminiProvider.h"
#include "providers/HTTP.h"
#include "providers/OpenAIStyleProviders.h"
#include "foundation/PoolTask.h"
#include "providers/ProviderKeyVerdicts.h"


namespace quorvane {

namespace {
// (At namespace scope: GCC 12 mixes up types declared inside coroutines.)
struct KeyWriteOutcome {
    // Null when the write succeeded.
    std::exception_ptr error;
};
} // namespace

// Rethrows the stored exception to recover its type; the pointer must not be null. The specific
// types come before std::exception, since the first handler that matches wins and their own
// descriptions are preferred to what().
QString providerErrorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AIError& e) {
        return e.errorDescription();
    } catch (const KeychainError& e) {
        return e.localizedDescription();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return tr("providers.error.unknown");
    }
}

const QString& ProviderKeyValidation::testSystem()
{
    static const QString text = QStringLiteral("Reply with the single word OK.");
    return text;
}

AIConversation ProviderKeyValidation::testMessages()
{
    return {AIMessage{AIMessage::Role::user, QStringLiteral("ping")}};
}

QCoro::Task<ProviderKeyValidation::Outcome> ProviderKeyValidation::saveAndTest(AIProviderKind kind, QString key,
                                                                               ProviderSource source,
                                                                               KeychainStore::MutationBackend backend)
{
    // The keyring blocks until it answers, so the write runs off the calling thread.
    QCoro::Task<KeyWriteOutcome> writing = runInPool([account = keychainKey(kind), key = key.trimmed(), backend] {
        KeyWriteOutcome outcome;
        // The exception travels back as a value, so the coroutine can tell a failed write from a
        // failed request.
        try {
            KeychainStore::write(account, key, backend);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    const KeyWriteOutcome written = co_await std::move(writing);
    if (written.error) {
        // A failed write also drops the kind's earlier verdict, and no request is sent.
        ProviderKeyVerdicts::failed(kind);
        co_return Outcome::failure(providerErrorDescription(written.error), ProviderFailure::classify(written.error));
    }

    // Carries the exception out of the handler, for the failure path at the end.
    std::exception_ptr failure;
    try {
        const std::shared_ptr<AIProvider> provider = source ? source(kind) : AIRouter::provider(kind);
        QCoro::Task<QString> call = provider->complete(testSystem(), testMessages());
        const QString answer = co_await std::move(call);
        // Any answer proves the key; only its start is shown.
        ProviderKeyVerdicts::passed(kind, key);
        // Counted in graphemes, so the cut does not split a combined character or emoji. A blank
        // answer is a success too, with empty text.
        co_return Outcome::success(graphemePrefix(answer.trimmed(), 60));
    } catch (...) {
        failure = std::current_exception();
    }
    ProviderKeyVerdicts::failed(kind);
    co_return Outcome::failure(providerErrorDescription(failure), ProviderFailure::classify(failure));
}

std::optional<QString> ProviderPreconnect::warmUpHost(AIProviderKind kind)
{
    switch (kind) {
    case AIProviderKind::apple:
    case AIProviderKind::ollama:
    case AIProviderKind::localopenai:
        return std::nullopt;
    case AIProviderKind::groq:
        return GroqProvider::vendorEndpoint().host();
    case AIProviderKind::claude:
        return ClaudeProvider::defaultEndpoint().host();
    case AIProviderKind::openai:
        return OpenAIProvider::defaultEndpoint().host();
    case AIProviderKind::gemini:
        return GeminiProvider::vendorBase().host();
    case AIProviderKind::grok:
        return GrokProvider::defaultEndpoint().host();
    case AIProviderKind::deepseek:
        return DeepSeekProvider::vendorEndpoint().host();
    }
    return std::nullopt;
}

void ProviderPreconnect::warm(AIProviderKind kind)
{
    warm(kind, NetworkMonitor::shared(), [](const QString& host) { HTTP::preconnect(host); });
}

void ProviderPreconnect::warm(AIProviderKind kind, const NetworkMonitor& monitor,
                              const std::function<void(const QString& host)>& preconnect)
{
    const std::optional<QString> host = warmUpHost(kind);
    // Only an unsatisfied path holds the attempt back; with any other status it goes ahead.
    if (!host || monitor.currentStatus() == NetworkPathStatus::unsatisfied)
        return;
    preconnect(*host);
}

} // namespace quorvane
