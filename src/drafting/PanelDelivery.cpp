// Delivering the panel's answer: into the reply window of the message it was drafted for
// (optionally archiving the original), into the open draft in place of the user's text, or
// onto the clipboard. Main thread; the mail program works in its own tasks.

#include "drafting/PanelViewModel.h"

#include "drafting/ComposeActionSupport.h"
#include "drafting/DraftRewrite.h"
#include "drafting/PanelModelSupport.h"
#include "foundation/Localization.h"
#include "platform/text/TextAnalysis.h"
#include "providers/AIError.h"
#include "records/ActivityHistoryStore.h"
#include "records/TelemetryEvents.h"

namespace quorvane {

namespace {

using panelsupport::composeTarget;
using panelsupport::recordFinished;

std::optional<QString> editedDetail(bool edited)
{
    return edited ? std::optional<QString>(quorvane::tr("activity.edited_by_user")) : std::nullopt;
}

// Whatever way a delivery ends, also by an error nobody expected, it is no longer running.
struct DeliveringScope {
    // Turns null when the model is destroyed during an await, so the destructor below does not
    // touch a dead object.
    QPointer<PanelViewModel> model;
    ~DeliveringScope()
    {
        if (model)
            model->setIsDelivering(false);
    }
};

} // namespace

// Only visibleOutput is trimmed here. generated is compared as passed, so it has to arrive trimmed
// for an untouched answer to be recognised and checked against the original.
QString PanelViewModel::draftTextForInsertion(const QString& original, const QString& visibleOutput,
                                              const QString& generated)
{
    const QString visible = TextAnalysis::trimmed(visibleOutput);
    if (visible.isEmpty())
        throw AIError::decode();
    // An untouched answer is the model's and is checked; an edit is the user's own text.
    if (visible == generated)
        return Actions::validatedStyledRewrite(original, visible);
    return visible;
}

// Picks the route by action and returns the outcome, or nothing when the delivery was refused or
// failed. It works through a guarded pointer, since the model may be destroyed while a route is
// awaited.
QCoro::Task<std::optional<PanelDeliveryOutcome>> PanelViewModel::deliver(QPointer<PanelViewModel> self,
                                                                         bool andArchive)
{
    if (!self)
        co_return std::nullopt;
    const QString text = TextAnalysis::trimmed(self->m_streamingOutput);
    if (text.isEmpty())
        co_return std::nullopt;
    // Checked before the scope below exists: a refused second call must not clear the flag of the
    // delivery still running. Nothing is awaited between this check and setting the flag, so on
    // one thread two calls cannot both pass.
    if (self->m_isDelivering) {
        self->setLastError(quorvane::tr("panel.disabled.delivering"));
        co_return std::nullopt;
    }
    self->setIsDelivering(true);
    const DeliveringScope scope{self};
    self->setLastError(std::nullopt);
    const PanelAction action = self->m_currentAction;
    try {
        if (panelsupport::isReplyAction(action)) {
            QCoro::Task<std::optional<PanelDeliveryOutcome>> replying = self->deliverReply(text, action, andArchive);
            const std::optional<PanelDeliveryOutcome> outcome = co_await std::move(replying);
            co_return outcome;
        }
        if (action == PanelAction::improveDraft) {
            QCoro::Task<std::optional<PanelDeliveryOutcome>> replacing = self->deliverDraft(text);
            const std::optional<PanelDeliveryOutcome> outcome = co_await std::move(replacing);
            co_return outcome;
        }
        // The remaining actions end on the clipboard; a failed copy gives no outcome and records
        // no event.
        if (!self->copyToClipboard())
            co_return std::nullopt;
        self->m_env.record(TelemetryEvents::outputInserted(rawValue(action)));
        co_return PanelDeliveryOutcome::copied();
    } catch (...) {
        // Catches what the routes do not handle themselves. The model may be gone by now, and then
        // there is nowhere to show the error.
        if (self) {
            self->setLastError(trFormat("panel.error.insert_failed", Actions::errorDescription(std::current_exception())));
            self->setLastErrorRecovery(PanelErrorRecovery::copyResult);
        }
    }
    co_return std::nullopt;
}

// Checks trust, settles the prewarmed window, writes the reply and then archives if asked. After
// the first await, members are reached only through self, once checked, because this may no longer
// be valid.
QCoro::Task<std::optional<PanelDeliveryOutcome>> PanelViewModel::deliverReply(QString text, PanelAction action,
                                                                              bool andArchive)
{
    QPointer<PanelViewModel> self(this);
    // Read once: a selection or scope change meanwhile does not redirect this delivery.
    const std::optional<MailMessageRef> message = m_runtimeMessage;
    if (!message) {
        setLastError(quorvane::tr("panel.error.lost_context"));
        co_return std::nullopt;
    }
    const bool replyAll = m_replyAllSelected;
    const bool edited = m_outputWasEdited;
    // A copy, so that recording and archiving can go on when the model goes away after the reply
    // was written.
    const PanelEnvironment env = m_env;

    bool trusted = false;
    // A check that throws counts as missing trust and leads to the clipboard route below.
    try {
        QCoro::Task<bool> asking = env.accessibilityTrust(false);
        trusted = co_await std::move(asking);
    } catch (...) {
        trusted = false;
    }
    if (!self)
        co_return std::nullopt;
    if (!trusted) {
        // The answer is at least on the clipboard; the mail program asks the user for trust.
        (void)self->copyToClipboard();
        // Runs on its own so that the delivery does not wait for the user's answer. The function
        // is passed as a parameter, which lives in the coroutine's frame; a capture would die with
        // the temporary lambda while the task is still suspended. Failures are swallowed, as
        // nobody awaits this task.
        detach([](std::function<QCoro::Task<bool>(bool)> ask) -> QCoro::Task<> {
            try {
                QCoro::Task<bool> asking = ask(true);
                (void)co_await std::move(asking);
            } catch (...) {
            }
        }(env.accessibilityTrust));
        self->setLastError(quorvane::tr("panel.error.access_clipboard"));
        co_return std::nullopt;
    }

    const PrewarmReplyTransition transition =
        PrewarmReplyMachine::insertRequested(self->m_prewarmState, message->id, replyAll);
    // Stored before the commands run, so that whatever they set off sees the new state.
    self->m_prewarmState = transition.state;
    bool windowPrewarmed = false;
    // Closes are carried out here, while reuseFastPath only sets a flag for composeReply; other
    // commands are ignored.
    for (const PrewarmReplyCommand& command : transition.commands) {
        if (command.kind == PrewarmReplyCommand::Case::close)
            self->executePrewarmClose(command.messageID);
        else if (command.kind == PrewarmReplyCommand::Case::reuseFastPath)
            windowPrewarmed = true;
    }

    // The panel steps aside so that the reply window can come to the front.
    const std::shared_ptr<PanelWindowHook> window = self->m_windowHook;
    // The shared pointer keeps the hook alive past the model, so the panel hidden here is shown
    // again even if the model is destroyed meanwhile.
    if (window)
        window->hideForInsertion();
    // The error is kept rather than handled in place, so that the panel is shown again on success
    // and failure alike.
    std::exception_ptr failure;
    try {
        QCoro::Task<> writing = env.composeReply(*message, text, replyAll, windowPrewarmed);
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (window)
        window->showAfterInsertion();
    ActivityHistoryStore* history = env.activity();
    const std::optional<QString> target = composeTarget(message);
    // The failure goes into the history even without a model; only the error row needs one.
    // Returning here also keeps the original from being archived when the insertion failed.
    if (failure) {
        if (self) {
            self->setLastError(trFormat("panel.error.insert_failed", Actions::errorDescription(failure)));
            self->setLastErrorRecovery(PanelErrorRecovery::copyResult);
        }
        recordFinished(history, QuorvaneActivityKind::compose, quorvane::tr("activity.reply_insert_failed"), target,
                       message->account, ActivityHistoryStore::safeErrorDetail(failure), QuorvaneActivityStatus::failed);
        co_return std::nullopt;
    }
    env.record(TelemetryEvents::outputInserted(rawValue(action)));
    recordFinished(history, QuorvaneActivityKind::compose, quorvane::tr("activity.reply_inserted"), target,
                   message->account, editedDetail(edited), QuorvaneActivityStatus::succeeded);
    if (!andArchive)
        co_return PanelDeliveryOutcome::inserted();

    // The reply already counts as inserted, so an archive failure must not end in an empty result;
    // it gets its own outcome and a failed history row.
    try {
        QCoro::Task<QString> archiving = env.archiveOriginal(*message);
        const QString mailbox = co_await std::move(archiving);
        recordFinished(history, QuorvaneActivityKind::compose, quorvane::tr("activity.archive_after_insert"), target,
                       message->account, trFormat("activity.archive_from", mailbox), QuorvaneActivityStatus::succeeded);
        co_return PanelDeliveryOutcome::insertedAndArchived(mailbox);
    } catch (...) {
        failure = std::current_exception();
    }
    // The reply is in the mail program: no error row, the outcome tells of the archive.
    recordFinished(history, QuorvaneActivityKind::compose, quorvane::tr("activity.archive_failed"), target,
                   message->account, ActivityHistoryStore::safeErrorDetail(failure), QuorvaneActivityStatus::failed);
    co_return PanelDeliveryOutcome::insertedArchiveFailed();
}

// Replaces the text of the draft captured before the first await, with the same rule for self as
// deliverReply().
QCoro::Task<std::optional<PanelDeliveryOutcome>> PanelViewModel::deliverDraft(QString text)
{
    QPointer<PanelViewModel> self(this);
    const std::optional<MailDraftRef> draft = runtimeDraft;
    if (!draft) {
        setLastError(quorvane::tr("panel.error.lost_context"));
        co_return std::nullopt;
    }
    const bool edited = m_outputWasEdited;
    const PanelEnvironment env = m_env;
    ActivityHistoryStore* history = env.activity();
    std::exception_ptr failure;
    try {
        // Inside the try because an empty answer throws; such an error then takes the same path as
        // a failed write. The generated answer is read here, before anything is awaited.
        const Actions::DraftRewriteScope scope = Actions::rewriteScope(draft->content);
        const QString replacement = draftTextForInsertion(scope.rewritableText, text, m_generatedOutput);
        // With a span, the replacement is written together with it; without one, writeDraft() gets
        // the replacement alone.
        if (scope.replaceableSpan) {
            QCoro::Task<void> writing =
                Actions::writeExpandedDraft(*draft, replacement, *scope.replaceableSpan, env.draftWrites);
            co_await std::move(writing);
        } else {
            QCoro::Task<void> writing = Actions::writeDraft(*draft, replacement, env.draftWrites);
            co_await std::move(writing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self) {
            self->setLastError(trFormat("panel.error.replace_failed", Actions::errorDescription(failure)));
            self->setLastErrorRecovery(PanelErrorRecovery::copyResult);
        }
        recordFinished(history, QuorvaneActivityKind::draftRewrite, quorvane::tr("activity.draft_replace_failed"),
                       draft->subject, draft->fromAccount, ActivityHistoryStore::safeErrorDetail(failure),
                       QuorvaneActivityStatus::failed);
        co_return std::nullopt;
    }
    env.record(TelemetryEvents::outputInserted(rawValue(PanelAction::improveDraft)));
    recordFinished(history, QuorvaneActivityKind::draftRewrite, quorvane::tr("activity.draft_replaced"), draft->subject,
                   draft->fromAccount, editedDetail(edited), QuorvaneActivityStatus::succeeded);
    co_return PanelDeliveryOutcome::draftReplaced();
}

} // namespace quorvane
