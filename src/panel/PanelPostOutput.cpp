/*
 * Turns the model's run state into one comparable snapshot of labels and enabled flags for the
 * controls under the answer, and carries out what those controls ask for. Model and export changes
 * lead to refresh, which recomputes the snapshot and emits changed only when it differs; the
 * button handlers use that same snapshot as their guard. A delivery runs as a detached coroutine
 * that awaits the model, then updates the time-saved record, counts inserts and picks a toast. The
 * toast of an archived insert carries the callback that starts the undo.
 */
#include "panel/PanelPostOutput.h"

#include "drafting/PanelModelSupport.h"
#include "drafting/PanelViewModel.h"
#include "foundation/Localization.h"
#include "panel/PanelActionItems.h"
#include "panel/PanelContext.h"
#include "panel/PanelDelegate.h"
#include "panel/PanelView.h"
#include "platform/DefaultsStore.h"
#include "settings/SettingsTab.h"

#include <QKeySequence>
#include <QPointer>

namespace quorvane {

namespace {

// No character but white space and line ends; stops at the first other one, so a long answer
// is not copied on every chunk.
bool isBlank(const QString& text)
{
    // An empty text counts as blank too, since all_of holds over an empty range.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

QCoro::Task<> undoArchive(QPointer<PanelPostOutput> self, PanelView* view, PanelViewModel* model,
                          MailMessageRef message, QString mailbox)
{
    // Taken before the wait, so that a view destroyed while the mail program works reads as null
    // afterwards; the raw pointer could not tell.
    QPointer<PanelView> shownIn(view);
    QCoro::Task<bool> moving = model->undoArchive(std::move(message), mailbox);
    const bool movedBack = co_await std::move(moving);
    // A failed undo was published by the model as its error.
    if (movedBack && self && shownIn)
        shownIn->showToast(trFormat("panel.toast_unarchived", mailbox), 2);
}

} // namespace

PanelPostOutput::PanelPostOutput(PanelView& view, PanelViewModel& model, PanelActionItems& actionItems,
                                 DefaultsStore* defaults, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_vm(model)
    , m_actionItems(actionItems)
    , m_defaults(defaults)
{
    PanelView::refreshOnEveryModelChange(m_vm, this);
    connect(&m_actionItems, &PanelActionItems::exportStateChanged, this, &PanelPostOutput::refresh);
    // Filled directly instead of through refresh, so construction emits nothing and the getters
    // are right from the first read.
    m_state = compute();
}

PanelPostOutput::Labels PanelPostOutput::labels(PanelAction action)
{
    // There is no default case, so a compiler that warns about unhandled enumerators points at a
    // newly added action. The last four actions share the copy labels below.
    switch (action) {
    case PanelAction::reply:
    case PanelAction::replyStyled:
        return {"panel.insert_reply", "panel.inserting_reply"};
    case PanelAction::improveDraft:
        return {"panel.replace_draft", "panel.replacing_draft"};
    case PanelAction::summarize:
    case PanelAction::extractActions:
    case PanelAction::translate:
    case PanelAction::freeform:
        break;
    }
    return {"panel.copy_label", "panel.copying"};
}

PanelPostOutput::State PanelPostOutput::compute() const
{
    const PanelAction action = m_vm.currentAction();
    const bool streaming = m_vm.isStreaming();
    const bool delivering = m_vm.isDelivering();
    const bool busy = streaming || delivering;
    const bool empty = m_vm.streamingOutput().isEmpty();
    const bool reply = panelsupport::isReplyAction(action);
    const bool hasMessage = m_vm.runtimeMessage().has_value();
    const Labels label = labels(action);

    State state;
    state.insertLabel = quorvane::tr(delivering ? label.delivering : label.insert);
    // An answer of nothing but spaces or line ends cannot be inserted, while copy and review below
    // test only for an empty one.
    state.insertEnabled = !busy && !isBlank(m_vm.streamingOutput());
    state.busy = busy;
    state.delivering = delivering;
    state.archiveShown = reply;
    state.archiveEnabled = !busy && hasMessage;
    state.reviewShown = action == PanelAction::extractActions;
    state.reviewEnabled = !busy && !m_actionItems.isExporting() && !empty;
    state.followUpShown = reply;
    state.followUpEnabled = !busy && hasMessage;
    state.regenerateEnabled = !busy;
    state.copyEnabled = !busy && !empty;
    // Tests delivering instead of busy, so the log can be opened during streaming as soon as some
    // text has arrived.
    state.requestLogEnabled = !delivering && !empty;
    return state;
}

void PanelPostOutput::refresh()
{
    State state = compute();
    // The state properties share one signal, so a model change that leaves the whole snapshot
    // equal must not re-evaluate all their bindings.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

qint64 PanelPostOutput::countInsert()
{
    // Without a store each insert looks like the first: the caller gets 0, shows the send hint and
    // offers graduation with a count of 1.
    if (!m_defaults)
        return 0;
    // Absent reads as 0.
    const qint64 before = m_defaults->integer(insertCountKey);
    m_defaults->setInteger(insertCountKey, before + 1);
    return before;
}

QCoro::Task<> PanelPostOutput::performInsert(bool andArchive)
{
    // The panel may be destroyed during the wait, so members are touched afterwards only once this
    // pointer has been checked.
    QPointer<PanelPostOutput> self(this);
    // The undo acts on this message, even when the selection moves while the mail program works.
    const std::optional<MailMessageRef> snapshot = m_vm.runtimeMessage();
    QCoro::Task<std::optional<PanelDeliveryOutcome>> delivering = m_vm.performInsertIntoMail(andArchive);
    const std::optional<PanelDeliveryOutcome> outcome = co_await std::move(delivering);
    // A failed delivery published its error, which the error row shows.
    if (!self || !outcome)
        co_return;
    // Reached for every outcome the model returns, a clipboard copy or a failed archive included;
    // a failed delivery has already left above.
    m_vm.timeSaved.markUsed();
    m_vm.timeSaved.finalizeIfNeeded();

    switch (outcome->kind) {
    case PanelDeliveryOutcome::Case::inserted: {
        const qint64 before = countInsert();
        // The offer takes the total with this insert: a stored 4 is passed on as 5.
        m_view.context().offerGraduationIfDue(int(before + 1));
        // With a limit of 2, stored counts 0, 1 and 2 add the hint, so the first three inserts
        // show it and the fourth gets the short toast.
        if (before <= sendHintLastCount)
            m_view.showToast(quorvane::tr("panel.toast_inserted") + u' ' + quorvane::tr("panel.toast.send_hint"), 3.5);
        else
            m_view.showToast(quorvane::tr("panel.toast_inserted"), 2);
        break;
    }
    case PanelDeliveryOutcome::Case::insertedAndArchived: {
        const qint64 before = countInsert();
        m_view.context().offerGraduationIfDue(int(before + 1));
        const QString mailbox = outcome->fromMailbox;
        PanelView* view = &m_view;
        PanelViewModel* model = &m_vm;
        // The callback runs later, from the toast, so it holds its own copies of the message and
        // mailbox and checks the panel before using the raw pointers. If no message was selected
        // at the start, undo does nothing.
        m_view.showToast(quorvane::tr("panel.toast_inserted_archived"), 6, [self, view, model, snapshot, mailbox] {
            if (!self || !snapshot)
                return;
            detach(undoArchive(self, view, model, *snapshot, mailbox));
        });
        break;
    }
    // Only the two cases above change the insert count and the graduation offer; this one and
    // those below just show a toast.
    case PanelDeliveryOutcome::Case::insertedArchiveFailed:
        m_view.showToast(quorvane::tr("panel.toast_archive_failed"), 5);
        break;
    case PanelDeliveryOutcome::Case::draftReplaced:
        m_view.showToast(quorvane::tr("panel.toast_draft_replaced"), 2);
        break;
    case PanelDeliveryOutcome::Case::copied:
        m_view.showToast(quorvane::tr("panel.toast_copied"), 2);
        break;
    }
}

void PanelPostOutput::insert()
{
    // Reads the last snapshot, so a second click is refused once the model's delivering state has
    // reached it.
    if (m_state.insertEnabled)
        detach(performInsert(false));
}

void PanelPostOutput::insertAndArchive()
{
    if (m_state.archiveShown && m_state.archiveEnabled)
        detach(performInsert(true));
}

void PanelPostOutput::presentReview()
{
    if (m_state.reviewShown && m_state.reviewEnabled)
        m_actionItems.presentActionReview();
}

void PanelPostOutput::scheduleFollowUp(double seconds)
{
    // Zero, negative and NaN seconds all fail the last comparison, so no follow-up is scheduled
    // for them.
    if (m_state.followUpShown && m_state.followUpEnabled && seconds > 0)
        detach(m_view.scheduleVisibleFollowUp(qint64(seconds)));
}

void PanelPostOutput::regenerate()
{
    // The shortcut is inert while the button is disabled.
    if (m_state.regenerateEnabled)
        m_vm.regenerate();
}

void PanelPostOutput::copy()
{
    // The toast depends on the copy's result, so a copy the model reports as failed is not
    // announced as done.
    if (m_state.copyEnabled && m_vm.copyToClipboard())
        m_view.showToast(quorvane::tr("panel.toast_copied"), 2);
}

void PanelPostOutput::openRequestLog()
{
    if (!m_state.requestLogEnabled)
        return;
    if (PanelDelegate* delegate = PanelDelegate::shared())
        delegate->openSettings(SettingsTab::privacy);
}

QVariantList PanelPostOutput::followUpChoices()
{
    const std::pair<const char*, qint64> choices[] = {
        {"panel.followup_3days", 259200}, {"panel.followup_1week", 604800}, {"panel.followup_2weeks", 1209600}};
    QVariantList list;
    // Seconds go out as doubles, the number type of QML, and come back that way in
    // scheduleFollowUp; 3 days is 3 × 86400 = 259200, which a double holds exactly.
    for (const auto& [key, seconds] : choices)
        list.append(QVariantMap{{QStringLiteral("label"), quorvane::tr(key)},
                                {QStringLiteral("seconds"), double(seconds)}});
    return list;
}

QString PanelPostOutput::regenerateShortcut()
{
    // The portable form is not translated: it reads Ctrl+Shift+R in every language.
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R).toString(QKeySequence::PortableText);
}

QVariantMap PanelPostOutput::texts()
{
    QVariantMap map;
    // A dot in a key would read as member access in QML, so panel.copy_label is stored as
    // panel_copy_label.
    for (const char* key : {"panel.insert_archive", "actions.review_button", "actions.review_button_help",
                            "panel.followup_schedule", "panel.followup_schedule_help", "panel.regenerate",
                            "a11y.panel_regenerate", "panel.copy_label", "a11y.panel_copy",
                            "panel.view_request_log_help"})
        map.insert(QString::fromLatin1(key).replace(u'.', u'_'), quorvane::tr(key));
    return map;
}

} // namespace quorvane
