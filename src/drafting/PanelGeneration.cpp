// The panel's generation run: one action turned into a streamed, post-processed answer, with
// its activity record, time-saved attempt and telemetry. Main thread; the provider streams
// elsewhere and every wait is followed by a check that the run is still the current one.

#include "drafting/PanelViewModel.h"

#include "composebridge/ComposeErrors.h"
#include "drafting/ComposeActionSupport.h"
#include "drafting/DraftRewrite.h"
#include "drafting/PanelModelSupport.h"
#include "drafting/ReplyTextRules.h"
#include "foundation/Localization.h"
#include "mail/MailBridgeError.h"
#include "platform/text/TextAnalysis.h"
#include "providers/AIError.h"
#include "providers/AIProvider.h"
#include "providers/HTTP.h"
#include "records/ActivityHistoryStore.h"
#include "records/TelemetryEvents.h"

#include <QCoro/QCoroTimer>

#include <QElapsedTimer>

namespace quorvane {

namespace {
// The longest stretch of stream chunks handled without a turn of the event loop.
constexpr qint64 streamSliceMs = 4;
} // namespace

namespace {

template <typename Error>
bool holds(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isVoiceNotLearned(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const VoiceContextError& e) {
        return e.kind() == VoiceContextError::Kind::voiceNotLearned;
    } catch (...) {
        return false;
    }
}

qint64 millisecondsBetween(const QDateTime& from, const QDateTime& to)
{
    return std::max<qint64>(0, from.msecsTo(to));
}

QString postProcessed(PanelAction action, const QString& text)
{
    if (panelsupport::isReplyAction(action))
        return Actions::stripInlineMarkdown(Actions::stripSignOff(text));
    return Actions::stripInlineMarkdown(text);
}

} // namespace

QString PanelViewModel::errorClass(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AIError& e) {
        switch (e.kind()) {
        case AIError::Kind::http:
            return QStringLiteral("http") + QString::number(e.statusCode());
        case AIError::Kind::providerUnavailable:
            return QStringLiteral("providerUnavailable");
        case AIError::Kind::missingKey:
            return QStringLiteral("missingKey");
        case AIError::Kind::decode:
            return QStringLiteral("decode");
        case AIError::Kind::offline:
            return QStringLiteral("offline");
        }
    } catch (const CancelledError&) {
        return QStringLiteral("cancelled");
    } catch (...) {
    }
    return QStringLiteral("other");
}

QString PanelViewModel::timeSavedKey(PanelAction action) const
{
    const QString target = m_runtimeMessage ? m_runtimeMessage->id
                           : runtimeDraft   ? runtimeDraft->subject
                                            : QStringLiteral("no-target");
    return target + u'|' + rawValue(action);
}

void PanelViewModel::noteManualActionPick(PanelAction action)
{
    if (panelsupport::isReplyAction(action) && m_env.setDefaultReplyActionOverride)
        m_env.setDefaultReplyActionOverride(rawValue(action));
}

void PanelViewModel::appendStreamingOutput(const QString& chunk)
{
    if (chunk.isEmpty())
        return;
    m_streamingOutput.append(chunk);
    Q_EMIT streamingOutputAppended(chunk);
    Q_EMIT streamingOutputChanged();
}

void PanelViewModel::beginGenerationActivity(PanelAction action)
{
    ActivityHistoryStore* store = m_env.activity();
    if (generationActivityID) {
        if (store)
            store->finish(*generationActivityID, QuorvaneActivityStatus::dismissed,
                          quorvane::tr("activity.generation_stopped"));
        generationActivityID.reset();
    }
    if (!store || store->writesBlockedByFactoryReset()) {
        generationActivityID = QUuid::createUuid();
        return;
    }
    const QuorvaneActivityKind kind = action == PanelAction::improveDraft     ? QuorvaneActivityKind::draftRewrite
                                      : action == PanelAction::extractActions ? QuorvaneActivityKind::actionItems
                                                                              : QuorvaneActivityKind::compose;
    std::optional<QString> target;
    std::optional<QString> account;
    if (m_runtimeMessage) {
        target = panelsupport::composeTarget(m_runtimeMessage);
        account = m_runtimeMessage->account;
    } else if (runtimeDraft) {
        target = runtimeDraft->subject;
        account = runtimeDraft->fromAccount;
    }
    // The store trims and cuts title, target and account to their limits.
    generationActivityID = store->add(kind, QuorvaneActivityOrigin::user, trFormat("activity.generation", label(action)),
                                      target, account, std::nullopt, std::nullopt, QuorvaneActivityDestination::today);
}

QCoro::Task<> PanelViewModel::generate(QPointer<PanelViewModel> self, PanelAction action, qint64 generation,
                                       FirstTokenCell firstToken, AIProviderKind providerKind, QDateTime startedAt,
                                       CancellationToken token)
{
    if (!self)
        co_return;
    // A stopped or overtaken run ends through CancelledError at its next check.
    const auto ensureCurrent = [&self, &token, generation] {
        if (!self || token.isCancelled() || self->m_runGeneration != generation)
            throw CancelledError();
    };
    bool trackingBegun = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<> preparing = self->prepareRuntimeMessage(action, generation);
        co_await std::move(preparing);
        ensureCurrent();

        if (const std::optional<TimeSavedEstimator::Kind> kind = TimeSavedSessionTracker::kind(rawValue(action))) {
            self->timeSaved.begin(self->timeSavedKey(action), kind);
            trackingBegun = true;
        }
        self->startPrewarmIfNeeded(action);
        self->beginGenerationActivity(action);

        const std::shared_ptr<AIProvider> provider = self->m_env.provider();
        self->setMessageShortened(false);
        QCoro::Task<BuiltPrompt> building = self->buildPrompt(action, generation);
        const BuiltPrompt prompt = co_await std::move(building);
        ensureCurrent();
        self->setMessageShortened(prompt.shortened);

        AITextStream stream = provider->completeStreamTracked(
            rawValue(action), prompt.system, AIConversation{AIMessage{AIMessage::Role::user, prompt.user}}, token);
        QString rewriteBuffer;
        // Chunks that arrived together are taken in slices of a few milliseconds, so that the
        // panel draws and answers between them however fast the server sends.
        QElapsedTimer slice;
        slice.start();
        try {
            while (true) {
                if (slice.elapsed() >= streamSliceMs) {
                    QCoro::Task<> yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
                    co_await std::move(yielding);
                    ensureCurrent();
                    slice.restart();
                }
                AITextStream::NextChunk next = stream.next();
                const std::optional<QString> chunk = co_await std::move(next);
                if (!chunk)
                    break;
                ensureCurrent();
                if (!*firstToken)
                    *firstToken = self->m_env.now();
                if (action == PanelAction::improveDraft)
                    rewriteBuffer.append(*chunk);
                else
                    self->appendStreamingOutput(*chunk);
            }
        } catch (const CancelledError&) {
            throw;
        } catch (...) {
            // Only the current run's own stream failure is the provider's to report.
            ensureCurrent();
            self->setProviderFailureEvent(PanelProviderFailureEvent::make(providerKind));
            throw;
        }
        // A cancelled stream ends quietly: the run's token and counter decide, not the end.
        ensureCurrent();
        const QDateTime finishedAt = self->m_env.now();
        const qint64 durationMs = millisecondsBetween(startedAt, finishedAt);
        const std::optional<qint64> ttftMs =
            *firstToken ? std::optional<qint64>(millisecondsBetween(startedAt, **firstToken)) : std::nullopt;

        QString answer;
        if (action == PanelAction::improveDraft) {
            if (!self->runtimeDraft)
                throw MailBridgeError::noOpenDraft();
            const Actions::DraftRewriteScope scope = Actions::rewriteScope(self->runtimeDraft->content);
            answer = Actions::validatedStyledRewrite(scope.rewritableText, rewriteBuffer);
        } else {
            answer = postProcessed(action, self->m_streamingOutput);
        }
        // An answer with nothing in it is a failed run, not an empty success.
        if (TextAnalysis::trimmed(answer).isEmpty())
            throw AIError::decode();

        self->setStreamingOutput(answer);
        self->setIsStreaming(false);
        self->setProviderTrouble(std::nullopt);
        self->setIsDone(true);
        self->setGeneratedOutput(self->m_streamingOutput);
        self->setOutputWasEdited(false);

        if (self->generationActivityID) {
            if (ActivityHistoryStore* store = self->m_env.activity())
                store->finish(*self->generationActivityID, QuorvaneActivityStatus::succeeded,
                              trFormat("activity.generation_complete", displayName(providerKind)));
            self->generationActivityID.reset();
        }
        self->refreshContext(true);
        self->m_env.record(
            TelemetryEvents::actionCompleted(rawValue(action), rawValue(providerKind), durationMs, ttftMs));
        self->timeSaved.recordAttempt(double(durationMs) / 1000.0, true);
        if (action == PanelAction::summarize || action == PanelAction::extractActions)
            self->timeSaved.finalizeIfNeeded();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->failGeneration(failure, action, generation, providerKind, startedAt, trackingBegun);
}

void PanelViewModel::failGeneration(const std::exception_ptr& failure, PanelAction action, qint64 generation,
                                    AIProviderKind providerKind, const QDateTime& startedAt, bool trackingBegun)
{
    // A stopped run was already closed by the stop; an overtaken one belongs to the newer run.
    if (holds<CancelledError>(failure) || m_runGeneration != generation)
        return;
    setIsStreaming(false);
    if (isVoiceNotLearned(failure)) {
        // The voice row beside the request says this, with Teach and a plain reply; an error
        // row repeating it would be a second notice of the same thing.
        setAccountResolvedForSelection(true);
        setVoiceIndexedForSelection(false);
        lookUpVoice(false, m_runtimeMessage);
    } else if (holds<AIError>(failure) || holds<TransportError>(failure)) {
        // A provider's failure says what happened in the words every other place uses; it
        // stays in the footer until a request succeeds again.
        const ProviderFailure cause = ProviderFailure::classify(failure);
        setLastError(cause.kind == ProviderFailure::Kind::other ? Actions::errorDescription(failure)
                                                                : cause.message(providerKind));
        setProviderTrouble(PanelProviderTrouble{providerKind, cause});
    } else {
        setLastError(Actions::errorDescription(failure));
    }
    if (generationActivityID) {
        if (ActivityHistoryStore* store = m_env.activity())
            store->finish(*generationActivityID, QuorvaneActivityStatus::failed,
                          ActivityHistoryStore::safeErrorDetail(failure));
        generationActivityID.reset();
    }
    m_env.record(TelemetryEvents::actionFailed(rawValue(action), rawValue(providerKind), errorClass(failure)));
    // A failure before this run opened its own session must not be booked on the previous one.
    if (trackingBegun)
        timeSaved.recordAttempt(double(millisecondsBetween(startedAt, m_env.now())) / 1000.0, false);
}

} // namespace quorvane
