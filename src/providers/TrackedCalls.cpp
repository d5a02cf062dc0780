// The tracked completion calls of AIProvider: masking, restoring, pricing, logging and
// counting around the provider's raw calls.

#include "providers/AIProvider.h"

#include "foundation/MainThread.h"
#include "providers/PersonalDetailMasker.h"
#include "records/CostTracker.h"
#include "records/RequestLog.h"
#include "settings/AppSettings.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QStringList>

namespace quorvane {

namespace {

AppSettings& settingsOf(const TrackingServices& services)
{
    return services.settings ? *services.settings : AppSettings::shared();
}

// Runs `job` on the main thread and resumes the caller when it is done, without blocking
// the caller's thread in the meantime.
QCoro::Task<> awaitOnMain(std::function<void()> job)
{
    if (onMainThread()) {
        job();
        co_return;
    }
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    postToMain([promise, job = std::move(job)] {
        job();
        promise->finish();
    });
    co_await done;
}

// Prices the call on the tracker's queue (not waited for), writes the request log on the
// main thread (waited for) and then, unless cancelled meanwhile, counts the completion.
QCoro::Task<> recordCall(AIProviderKind kind, QString action, QString prompt, QString raw,
                         CancellationToken token, TrackingServices services)
{
    CostTracker& costs = services.costs ? *services.costs : CostTracker::shared();
    costs.record(kind, settingsOf(services).model(kind), prompt, raw);
    RequestLog* log = services.requestLog;
    QCoro::Task<> appending = awaitOnMain([log, kind, action, prompt, raw] {
        (log ? *log : RequestLog::shared()).append(kind, action, prompt, raw);
    });
    co_await std::move(appending);
    token.throwIfCancelled();
    AppSettings* settings = services.settings;
    postToMain([kind, settings] { (settings ? *settings : AppSettings::shared()).recordCompletion(kind); });
}

// The producing task of a tracked stream; `keepAlive` holds a shared provider while it runs.
QCoro::Task<> produceTracked(AIProvider* provider, [[maybe_unused]] std::shared_ptr<AIProvider> keepAlive,
                             AITextStreamWriter writer, QString action, QString system, AIConversation messages,
                             TrackingServices services)
{
    const CancellationToken token = writer.token();
    try {
        QString raw;
        token.throwIfCancelled();
        const std::shared_ptr<PersonalDetailMasker> masker = provider->personalDetailMasker(std::nullopt, services);
        std::optional<PersonalDetailMasker::StreamRestorer> restorer;
        if (masker) {
            std::tie(system, messages) = masker->mask(system, messages);
            restorer.emplace(masker);
        }
        const QString prompt = AIProvider::accountingPrompt(system, messages);

        // Handing on to a consumer that is gone counts as a cancellation.
        const auto handOn = [&](QString text) {
            if (text.isEmpty())
                return;
            writer.yield(std::move(text));
            token.throwIfCancelled();
        };

        AITextStream upstream = provider->completeStream(system, messages, token);
        while (true) {
            std::optional<QString> chunk = co_await upstream.next();
            if (!chunk)
                break;
            token.throwIfCancelled();
            raw += *chunk;
            handOn(restorer ? restorer->feed(*chunk) : *chunk);
        }
        if (restorer)
            handOn(masker->restore(std::exchange(restorer->pending, QString())));
        token.throwIfCancelled();

        QCoro::Task<> recording = recordCall(provider->kind(), action, prompt, raw, token, services);
        co_await std::move(recording);
        writer.finish();
    } catch (...) {
        writer.endAfter(std::current_exception());
    }
}

} // namespace

QString AIProvider::accountingPrompt(const QString& system, const AIConversation& messages)
{
    QStringList texts;
    texts.reserve(messages.size());
    for (const AIMessage& message : messages)
        texts << message.text;
    return system + QLatin1Char('\n') + texts.join(QLatin1Char('\n'));
}

std::shared_ptr<PersonalDetailMasker> AIProvider::personalDetailMasker(std::optional<bool> enabled,
                                                                       const TrackingServices& services) const
{
    const bool masking = enabled.value_or(settingsOf(services).maskPersonalDetails());
    if (!masking || !isCloudProvider(kind()))
        return nullptr;
    return std::make_shared<PersonalDetailMasker>();
}

QCoro::Task<QString> AIProvider::completeTracked(QString system, AIConversation messages,
                                                 AICompletionConstraints constraints, CancellationToken token,
                                                 TrackingServices services)
{
    // Held for the whole call, as the stream does, so a provider made for one call survives it.
    [[maybe_unused]] const std::shared_ptr<AIProvider> keepAlive = weak_from_this().lock();
    const std::shared_ptr<PersonalDetailMasker> masker = personalDetailMasker(std::nullopt, services);
    if (masker)
        std::tie(system, messages) = masker->mask(system, messages);

    QCoro::Task<QString> call = complete(system, messages, constraints, token);
    const QString raw = co_await std::move(call);
    QString answer = masker ? masker->restore(raw) : raw;
    token.throwIfCancelled();

    QCoro::Task<> recording =
        recordCall(kind(), QStringLiteral("complete"), accountingPrompt(system, messages), raw, token, services);
    co_await std::move(recording);
    co_return answer;
}

AITextStream AIProvider::completeStreamTracked(QString action, QString system, AIConversation messages,
                                               CancellationToken token, TrackingServices services)
{
    auto [stream, writer] = AITextStream::create(token);
    produceTracked(this, weak_from_this().lock(), std::move(writer), std::move(action), std::move(system),
                   std::move(messages), services);
    return std::move(stream);
}

} // namespace quorvane
