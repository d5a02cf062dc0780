#include "providers/AIProvider.h"

#include "foundation/PoolTask.h"
#include "settings/KeychainStore.h"

namespace quorvane {

QCoro::Task<QString> AIProvider::complete(QString system, AIConversation messages, AICompletionConstraints,
                                          CancellationToken token)
{
    co_return co_await complete(std::move(system), std::move(messages), std::move(token));
}

namespace {

// Feeds the single chunk of the default stream. `keepAlive` holds a shared provider for
// as long as its call runs.
QCoro::Task<> runSingleChunk(AIProvider* provider, [[maybe_unused]] std::shared_ptr<AIProvider> keepAlive, AITextStreamWriter writer,
                             QString system, AIConversation messages)
{
    const CancellationToken token = writer.token();
    try {
        QString answer = co_await provider->complete(std::move(system), std::move(messages), token);
        token.throwIfCancelled();
        writer.yield(std::move(answer));
        writer.finish();
    } catch (...) {
        writer.endAfter(std::current_exception());
    }
}

} // namespace

AITextStream AIProvider::completeStream(QString system, AIConversation messages, CancellationToken token)
{
    auto [stream, writer] = AITextStream::create(token);
    runSingleChunk(this, weak_from_this().lock(), std::move(writer), std::move(system), std::move(messages));
    return std::move(stream);
}

namespace {
// (At namespace scope: GCC 12 mixes up types declared inside coroutines.)
struct KeyReadOutcome {
    std::optional<QString> key;
    std::exception_ptr error;
};
} // namespace

QCoro::Task<QString> readAPIKey(AIProviderKind kind, CancellationToken token)
{
    // The keyring blocks until it answers. (A named task: GCC 12 may destroy a
    // temporary awaited in place twice.)
    QCoro::Task<KeyReadOutcome> reading = runInPool([account = keychainKey(kind)] {
        KeyReadOutcome result;
        try {
            result.key = KeychainStore::read(account);
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
    const KeyReadOutcome outcome = co_await std::move(reading);
    token.throwIfCancelled();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (!outcome.key || outcome.key->isEmpty())
        throw AIError::missingKey();
    co_return *outcome.key;
}

} // namespace quorvane
