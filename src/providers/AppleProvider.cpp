#include "providers/AppleProvider.h"

#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "providers/ProviderReadiness.h"

#include <QPointer>
#include <QStringList>

#include <coroutine>
#include <mutex>
#include <thread>
#include <variant>

namespace quorvane {

namespace {

// One race between the model, a timer and the caller's cancellation: the first outcome
// wins, the losers are cancelled, and the waiting caller is resumed exactly once. The
// continuation is resumed and tasks are cancelled only after the lock is released.
template <typename T>
class AppleTimeoutRaceState {
public:
    using Outcome = std::variant<T, std::exception_ptr>;
    using Continuation = std::function<void(Outcome)>;

    void install(Continuation continuation)
    {
        std::unique_lock lock(m_lock);
        if (m_result) {
            Outcome result = *m_result;
            lock.unlock();
            continuation(std::move(result));
            return;
        }
        m_continuation = std::move(continuation);
    }

    void retain(CancellationSource task)
    {
        std::unique_lock lock(m_lock);
        if (m_result) {
            lock.unlock();
            task.cancel();
            return;
        }
        m_tasks.push_back(std::move(task));
    }

    void resolve(Outcome outcome)
    {
        std::unique_lock lock(m_lock);
        if (m_result)
            return; // a later outcome loses
        m_result = outcome;
        Continuation continuation = std::exchange(m_continuation, nullptr);
        std::vector<CancellationSource> tasks = std::exchange(m_tasks, {});
        lock.unlock();
        for (CancellationSource& task : tasks)
            task.cancel();
        if (continuation)
            continuation(std::move(outcome));
    }

private:
    std::mutex m_lock;
    Continuation m_continuation;
    std::optional<Outcome> m_result;
    std::vector<CancellationSource> m_tasks;
};

template <typename T>
using Operation = std::function<T(const CancellationToken&)>;

// Suspends the caller until the race is resolved; resumes it on its own thread.
template <typename T>
class RaceAwaiter {
public:
    using State = AppleTimeoutRaceState<T>;
    using Outcome = typename State::Outcome;

    RaceAwaiter(std::shared_ptr<State> state, std::chrono::milliseconds limit, Operation<T> operation)
        : m_state(std::move(state))
        , m_limit(limit)
        , m_operation(std::move(operation))
    {
    }

    bool await_ready() const { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        m_context = std::make_shared<QObject>();
        // The context lives until the caller has resumed, which only this call brings about.
        m_state->install([this, awaiting, context = m_context.get()](Outcome outcome) {
            QMetaObject::invokeMethod(
                context,
                [this, awaiting, outcome = std::move(outcome)]() mutable {
                    m_outcome = std::move(outcome);
                    awaiting.resume();
                },
                Qt::QueuedConnection);
        });

        CancellationSource operationTask;
        std::thread([state = m_state, operation = m_operation, token = operationTask.token()] {
            try {
                state->resolve(Outcome(std::in_place_index<0>, operation(token)));
            } catch (...) {
                state->resolve(std::current_exception());
            }
        }).detach();
        m_state->retain(operationTask);

        CancellationSource timerTask;
        std::thread([state = m_state, limit = m_limit, token = timerTask.token()] {
            try {
                SystemSleeper().sleep(limit, token);
            } catch (const CancelledError&) {
                return; // the race is over
            }
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
            state->resolve(std::make_exception_ptr(AIError::providerUnavailable(
                trFormat("provider.apple.timeout", QString::number(seconds) + QLatin1Char('s')))));
        }).detach();
        m_state->retain(timerTask);
    }

    Outcome await_resume() { return std::move(*m_outcome); }

private:
    std::shared_ptr<State> m_state;
    std::chrono::milliseconds m_limit;
    Operation<T> m_operation;
    std::shared_ptr<QObject> m_context;
    std::optional<Outcome> m_outcome;
};

// The operation's value, unless the time limit or the caller's cancellation comes first.
// The operation runs on its own thread with a token that is cancelled when it loses; an
// operation that ignores it still runs to its end, and its outcome is dropped.
template <typename T>
QCoro::Task<T> withTimeout(std::chrono::milliseconds limit, Operation<T> operation, CancellationToken caller)
{
    // A caller that has already gone needs no model call.
    caller.throwIfCancelled();
    auto state = std::make_shared<AppleTimeoutRaceState<T>>();
    CancellationRegistration cancelling =
        caller.onCancel([state] { state->resolve(std::make_exception_ptr(CancelledError())); });
    RaceAwaiter<T> race(state, limit, std::move(operation));
    typename AppleTimeoutRaceState<T>::Outcome outcome = co_await race;
    cancelling.reset();
    if (const auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<0>(std::move(outcome));
}

// Throws AIError::providerUnavailable, with the reason, unless the model can answer now.
QCoro::Task<> requireReadyModel()
{
    if (!OnDeviceModel::shared()->isSupported())
        throw AIError::providerUnavailable(tr("provider.apple.requires_macos_26"));
    const ProviderReadinessState readiness = co_await ProviderReadinessProbe::apple();
    if (!readiness.isReady())
        throw AIError::providerUnavailable(readiness.localizedDetail(AIProviderKind::apple));
}

QCoro::Task<QString> completeOnDevice(std::chrono::milliseconds limit, QString system, AIConversation messages,
                                      AICompletionConstraints constraints, CancellationToken token)
{
    co_await requireReadyModel();
    Operation<QString> respond = [model = OnDeviceModel::shared(), system, prompt = AppleProvider::prompt(messages),
                                  options = AppleProvider::options(constraints)](const CancellationToken& own) {
        return model->makeSession(system)->respond(prompt, options, own);
    };
    QCoro::Task<QString> answering = withTimeout<QString>(limit, std::move(respond), std::move(token));
    QString answer = co_await std::move(answering);
    co_return answer;
}

// The stream's writer, shared by the producer and the model's thread: once the race is
// over nothing more is delivered.
class GuardedWriter {
public:
    explicit GuardedWriter(AITextStreamWriter writer)
        : m_writer(std::move(writer))
    {
    }

    bool yield(QString piece, const CancellationToken& loop)
    {
        std::lock_guard lock(m_lock);
        if (m_closed || loop.isCancelled())
            return false;
        m_writer.yield(std::move(piece));
        return true;
    }
    void finish()
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        m_writer.finish();
    }
    void endAfter(std::exception_ptr error)
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        m_writer.endAfter(std::move(error));
    }

private:
    std::mutex m_lock;
    AITextStreamWriter m_writer;
    bool m_closed = false;
};

QCoro::Task<> feedOnDeviceStream(std::chrono::milliseconds limit, AITextStreamWriter streamWriter, QString system,
                                 AIConversation messages)
{
    const CancellationToken token = streamWriter.token();
    auto writer = std::make_shared<GuardedWriter>(std::move(streamWriter));
    try {
        co_await requireReadyModel();
        Operation<bool> loop = [model = OnDeviceModel::shared(), system,
                                          prompt = AppleProvider::prompt(messages), writer](const CancellationToken& own) {
            // Each snapshot holds the whole text so far. The new text is what follows the
            // delivered text, counted in code units: counting user-perceived characters
            // would lose a combining mark or emoji modifier that joins the last one.
            QString delivered;
            model->makeSession(system)->streamResponse(
                prompt, OnDeviceGenerationOptions{},
                [&](const QString& snapshot) {
                    if (own.isCancelled())
                        return false;
                    if (snapshot.size() <= delivered.size() || !snapshot.startsWith(delivered))
                        return true;
                    if (!writer->yield(snapshot.mid(delivered.size()), own))
                        return false;
                    delivered = snapshot;
                    return true;
                },
                own);
            return true;
        };
        QCoro::Task<bool> streaming = withTimeout<bool>(limit, std::move(loop), token);
        co_await std::move(streaming);
        writer->finish();
    } catch (...) {
        writer->endAfter(std::current_exception());
    }
}

} // namespace

AppleProvider::AppleProvider(AIProviderKind kind, std::chrono::milliseconds timeout)
    : m_kind(kind)
    , m_timeout(timeout)
{
}

QCoro::Task<QString> AppleProvider::complete(QString system, AIConversation messages, CancellationToken token)
{
    return completeOnDevice(m_timeout, std::move(system), std::move(messages), {}, std::move(token));
}

QCoro::Task<QString> AppleProvider::complete(QString system, AIConversation messages,
                                             AICompletionConstraints constraints, CancellationToken token)
{
    return completeOnDevice(m_timeout, std::move(system), std::move(messages), constraints, std::move(token));
}

AITextStream AppleProvider::completeStream(QString system, AIConversation messages, CancellationToken token)
{
    auto [stream, writer] = AITextStream::create(token);
    feedOnDeviceStream(m_timeout, std::move(writer), std::move(system), std::move(messages));
    return std::move(stream);
}

QString AppleProvider::prompt(const AIConversation& messages)
{
    QStringList texts;
    for (const AIMessage& message : messages) {
        if (message.role != AIMessage::Role::system)
            texts << message.text;
    }
    return texts.join(QStringLiteral("\n\n"));
}

OnDeviceGenerationOptions AppleProvider::options(const AICompletionConstraints& constraints)
{
    OnDeviceGenerationOptions options;
    if (constraints.greedy) {
        options.sampling = OnDeviceGenerationOptions::Sampling::greedy;
        options.temperature = 0.0;
    }
    options.maximumResponseTokens = constraints.maximumResponseTokens;
    return options;
}

} // namespace quorvane
