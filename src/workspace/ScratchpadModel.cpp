/*
 * Runs language model rewrites of one text as coroutines and hands the text to the mail program
 * from a worker thread. startRewrite detaches runRewrite, which splits off the signature, asks the
 * provider, checks the answer through safeProviderBody and leaves the result pending; applyPending
 * then moves it into the text and the old text into the undo history. Rewrites and deliveries draw
 * their numbers from the same m_run, and an ending compares its number before it touches the
 * progress.
 */
#include "workspace/ScratchpadModel.h"
#include "foundation/DetachedTask.h"

#include "composebridge/ComposeErrors.h"
#include "drafting/DraftRewrite.h"
#include "drafting/ReplyTextRules.h"
#include "foundation/Cancellation.h"
#include "foundation/Localization.h"
#include "mail/ComposeReplies.h"
#include "mail/MailBridgeError.h"
#include "providers/AIRouter.h"
#include "foundation/PoolTask.h"
#include "providers/ProviderKeyValidation.h"
#include "style/StyleIndexer.h"

#include <QPointer>

namespace quorvane {

namespace {


// Rethrows to sort the error by type, so the pointer must not be null; runRewrite calls it only
// after a catch has filled it.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DraftRewriteSafetyError& e) {
        return e.errorDescription();
    } catch (...) {
        return providerErrorDescription(std::current_exception());
    }
}


ScratchpadModel::Environment withDefaults(ScratchpadModel::Environment env)
{
    if (!env.activeProvider)
        env.activeProvider = [] { return AIRouter::active(); };
    if (!env.split)
        env.split = [](const QString& text) { return SignatureDetector::split(text); };
    // With no indexer at hand the style text is empty and the rewrite still goes ahead.
    if (!env.styleContext) {
        env.styleContext = [] {
            const StyleIndexer* indexer = StyleIndexer::sharedUnlessMaking();
            return indexer ? indexer->contextFor(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                 /*requireAccountIsolation=*/false, std::nullopt,
                                                 ScratchpadModel::styleExamples)
                           : QString();
        };
    }
    if (!env.newDraft)
        env.newDraft = [](const QString& body) { MailBridge::newDraft({}, QString(), body); };
    return env;
}

} // namespace

const QString ScratchpadModel::signatureNotice = QStringLiteral(
    "IMPORTANT: The user's signature has been detected and removed from this prompt; it will be re-attached after "
    "your response. Do NOT add a name, title, company, contact details, or sign-off block. Return only the revised "
    "plain-text body.");

ScratchpadModel::ScratchpadModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(withDefaults(std::move(environment)))
{
}

ScratchpadModel::ScratchpadModel(QObject* parent)
    : ScratchpadModel(Environment{}, parent)
{
}

ScratchpadModel::~ScratchpadModel()
{
    // The detached coroutine may outlive the model; cancelling lets it end early, and its QPointer
    // keeps it from touching the model afterwards.
    if (m_currentRewrite)
        m_currentRewrite->cancel();
}

void ScratchpadModel::setText(const QString& text)
{
    // Setting the same text again emits nothing, which keeps a two-way binding from echoing.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

QCoro::Task<> ScratchpadModel::runRewrite(QString intent, bool useStyle, QString actionLabel, bool validateRewrite)
{
    // Checked before the run number is taken, so a blank text neither overtakes a run under way
    // nor clears the error shown.
    if (m_text.trimmed().isEmpty())
        co_return;
    const quint64 run = ++m_run;
    // The token asks the older run to stop; the new number drops its ending even if its answer
    // still arrives.
    if (m_currentRewrite)
        m_currentRewrite->cancel();
    auto source = std::make_shared<CancellationSource>();
    m_currentRewrite = source;
    const CancellationToken token = source->token();
    setLastError(std::nullopt);
    setBusy(true, actionLabel);

    // The collaborators are the run's own: the model may go while it waits.
    const Environment env = m_env;
    // After a co_await the model may be destroyed, so up to the check below the code uses only
    // locals, its env copy and static members. m_text is read for the split before the first wait
    // for that reason.
    QPointer<ScratchpadModel> self(this);
    std::exception_ptr failure;
    QString revisedText;
    try {
        const std::shared_ptr<AIProvider> provider = env.activeProvider();
        const SignatureDetector::Split split = env.split(m_text);
        QString system = intent + QStringLiteral("\n\n") + signatureNotice;
        if (useStyle) {
            // Reads learned profiles and example bodies: off the main thread.
            QCoro::Task<QString> reading = runInPool(env.styleContext);
            const QString style = co_await std::move(reading);
            // A run stopped while the style was read ends here, before a request goes to the
            // provider.
            token.throwIfCancelled();
            system += QStringLiteral("\n\nMatch this user style:\n") + style;
        }
        const AIConversation messages{AIMessage{AIMessage::Role::user, split.body}};
        QCoro::Task<QString> asking =
            provider->completeTracked(system, messages, AICompletionConstraints{}, token, env.tracking);
        const QString answer = co_await std::move(asking);
        token.throwIfCancelled();
        const QString body = safeProviderBody(split.body, answer, validateRewrite);
        // Body "Thanks. " with signature "Jo" gives "Thanks.", a line break and "Jo"; without a
        // signature the checked body is taken unchanged.
        revisedText = split.signature.isEmpty() ? body : QString(body.trimmed() + u'\n' + split.signature);
    } catch (...) {
        failure = std::current_exception();
    }

    // Stopped, overtaken by a newer run, or the model is gone: the ending is dropped.
    if (!self || run != m_run)
        co_return;
    // The result or error is set before busy is cleared, so a listener of busyChanged already
    // finds the outcome in place.
    m_currentRewrite.reset();
    if (!failure)
        setPending(PendingRewrite{m_text, revisedText});
    else if (!isCancellation(failure) && !token.isCancelled())
        setLastError(describe(failure));
    setBusy(false, std::nullopt);
}

void ScratchpadModel::startRewrite(const QString& intent, bool useStyle, const QString& actionLabel,
                                   bool validateRewrite)
{
    // runRewrite takes its strings by value, so the coroutine keeps its own copies once the
    // caller's references are gone.
    detach(runRewrite(intent, useStyle, actionLabel, validateRewrite));
}

void ScratchpadModel::cancel()
{
    // A delivery has no cancellation source, so for it only the run number and the progress
    // change.
    if (m_currentRewrite) {
        m_currentRewrite->cancel();
        m_currentRewrite.reset();
    }
    // Whatever runs now is overtaken: its late ending changes nothing.
    ++m_run;
    setBusy(false, std::nullopt);
}

void ScratchpadModel::applyPending()
{
    if (!m_pending)
        return;
    // Copied out first: pushUndo and setText emit signals, and a listener that clears the pending
    // rewrite would destroy the string in use.
    const QString revised = m_pending->revised;
    pushUndo(m_text);
    setText(revised);
    setPending(std::nullopt);
}

void ScratchpadModel::clearPending()
{
    setPending(std::nullopt);
}

void ScratchpadModel::undo()
{
    const bool had = canUndo();
    if (std::optional<QString> earlier = m_undo.pop())
        setText(*earlier);
    // Emitted only when the history runs empty, not on each step back.
    if (had != canUndo())
        Q_EMIT canUndoChanged();
}

void ScratchpadModel::replaceText(const QString& text)
{
    pushUndo(m_text);
    setText(text);
}

void ScratchpadModel::sendToCompose()
{
    const QString body = m_text.trimmed();
    if (body.isEmpty() || m_delivering)
        return;
    // Set before the task starts and cleared in deliver, so a second call in between is refused
    // even after Stop has cleared the progress.
    m_delivering = true;
    const quint64 run = ++m_run;
    setLastError(std::nullopt);
    setBusy(true, quorvane::tr("scratch.send_to_compose"));
    detach(deliver(run, body));
}

QCoro::Task<> ScratchpadModel::deliver(quint64 run, QString body)
{
    QPointer<ScratchpadModel> self(this);
    std::optional<QString> failure;
    try {
        // The mail program blocks until its window is up (or its budget runs out).
        QCoro::Task<> opening = runInPool([newDraft = m_env.newDraft, body] { newDraft(body); });
        co_await std::move(opening);
    } catch (const MailBridgeError& error) {
        failure = error.errorDescription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Cleared whatever the run number says; otherwise a delivery overtaken by Stop would block
    // later ones for good.
    m_delivering = false;
    const bool current = run == m_run;
    // A failure hidden by Stop still tells the user, unless a newer run owns the screen.
    if (failure && (current || !m_busy))
        setLastError(trFormat("scratch.send_to_compose_failed", *failure));
    if (current)
        setBusy(false, std::nullopt);
}

// Throws instead of returning an unusable body; runRewrite turns the exception into the error
// text. Without validation the original is not consulted.
QString ScratchpadModel::safeProviderBody(const QString& original, const QString& revised, bool validateRewrite)
{
    if (validateRewrite)
        return Actions::validatedStyledRewrite(original, revised);
    const QString body = Actions::stripSignOff(revised).trimmed();
    if (body.isEmpty())
        throw DraftRewriteSafetyError::unsafeOutput();
    return body;
}

void ScratchpadModel::setBusy(bool busy, std::optional<QString> action)
{
    // Both values are compared, so a new action label is announced even while busy stays true.
    if (busy == m_busy && action == m_busyAction)
        return;
    m_busy = busy;
    m_busyAction = std::move(action);
    Q_EMIT busyChanged();
}

void ScratchpadModel::setLastError(std::optional<QString> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

void ScratchpadModel::setPending(std::optional<PendingRewrite> pending)
{
    // A rewrite equal to the one already waiting emits nothing, so the sheet on screen stays.
    if (pending == m_pending)
        return;
    m_pending = std::move(pending);
    Q_EMIT pendingChanged();
}

void ScratchpadModel::pushUndo(const QString& text)
{
    const bool had = canUndo();
    m_undo.push(text);
    if (had != canUndo())
        Q_EMIT canUndoChanged();
}

} // namespace quorvane
