/*
 * Turns the answer of the extract-actions run into list rows while it streams, and takes its
 * drafts through review and export. Changes of the answer reach followAnswer(), at once or through
 * a short timer, and ActionItemLinesModel::follow() renders just the part not yet completed.
 * presentActionReview() fills the draft list that the review model edits by reference.
 * exportReviewedActionItems() then saves the ticked drafts one after another, drops the saved ones
 * from that list and reports the counts. The output generation taken at its start ties the export
 * to one answer.
 */
#include "panel/PanelActionItems.h"

#include "drafting/PanelModelSupport.h"
#include "drafting/PanelViewModel.h"
#include "followups/CalendarExporter.h"
#include "foundation/Localization.h"
#include "panel/PanelView.h"
#include "platform/text/TextAnalysis.h"
#include "records/ActivityHistoryStore.h"

#include <QPointer>

namespace quorvane {

// ---- The shown lines ----

ActionItemLinesModel::ActionItemLinesModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// A flat list: a valid parent is a row, and rows have no children.
int ActionItemLinesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ActionItemLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == TextRole || role == Qt::DisplayRole)
        return m_rows.at(index.row());
    return {};
}

QHash<int, QByteArray> ActionItemLinesModel::roleNames() const { return {{TextRole, "text"}}; }

// Brings the rows up to `text` and returns false when the line budget left some of it for a later
// call. Text up to m_consumed is finished and gave the first m_completeRows rows; what follows is
// rendered again on each call. After "- A\n- B" m_consumed is 4, so a later "- A\n- Bc" renders
// only "- Bc". A negative budget means no limit; zero would consume nothing as long as a line end
// is waiting.
bool ActionItemLinesModel::follow(QStringView text, qsizetype lineBudget)
{
    const bool extends = text.size() >= m_text.size() && text.startsWith(m_text);
    if (!extends) {
        // Another text (a new run, the cleaned answer): everything is looked at again, and
        // the rows that stay the same keep their place.
        m_text.clear();
        m_consumed = 0;
        m_completeRows = 0;
    }
    m_text.append(text.sliced(m_text.size()));
    QStringView tail = QStringView(m_text).sliced(m_consumed);
    // Over the budget, the tail ends after its budget's last line end for now.
    bool whole = true;
    // With a budget of 2 and the tail "a\nb\nc\nd", the third line end is one too many: the tail
    // becomes "a\nb\nc", of which "a\nb\n" is consumed now and "c" waits for the next call.
    if (lineBudget >= 0) {
        qsizetype ends = 0;
        for (qsizetype i = 0; i < tail.size(); ++i) {
            if (TextAnalysis::isNewline(tail.at(i).unicode()) && ++ends > lineBudget) {
                tail = tail.first(i);
                whole = false;
                break;
            }
        }
    }
    // The last line end of the tail: the lines before it are complete and never redone.
    qsizetype lastEnd = -1;
    for (qsizetype i = tail.size() - 1; i >= 0; --i) {
        if (TextAnalysis::isNewline(tail.at(i).unicode())) {
            lastEnd = i;
            break;
        }
    }
    const QStringList complete = ActionItemText::renderedLines(tail.first(lastEnd + 1));
    QStringList rows = complete;
    // A line still being written is shown but not counted as complete, so the next call replaces
    // it. A tail cut by the budget shows no such line, as more text is already known to follow.
    if (whole) {
        if (std::optional<QString> partial = ActionItemText::renderedLine(tail.sliced(lastEnd + 1)))
            rows.append(std::move(*partial));
    }
    replaceFrom(m_completeRows, rows);
    m_completeRows += complete.size();
    m_consumed += lastEnd + 1;
    return whole;
}

// Makes `rows` the content from row `from` to the end, signalling only what differs, so that views
// keep their unchanged rows. With 5 rows and `from` 3, four new rows compare rows 3 and 4 and
// insert 5 and 6; a single new row compares row 3 and removes row 4. `from` must not exceed the
// present row count.
void ActionItemLinesModel::replaceFrom(qsizetype from, const QStringList& rows)
{
    const qsizetype before = m_rows.size();
    const qsizetype common = std::min(before - from, rows.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (m_rows.at(from + i) == rows.at(i))
            continue;
        m_rows[from + i] = rows.at(i);
        const QModelIndex changed = index(int(from + i));
        Q_EMIT dataChanged(changed, changed, {TextRole});
    }
    if (from + rows.size() > before) {
        beginInsertRows({}, int(before), int(from + rows.size() - 1));
        for (qsizetype i = common; i < rows.size(); ++i)
            m_rows.append(rows.at(i));
        endInsertRows();
    } else if (from + rows.size() < before) {
        beginRemoveRows({}, int(from + rows.size()), int(before - 1));
        m_rows.resize(from + rows.size());
        endRemoveRows();
    }
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

// ---- Review and export ----

PanelActionItems::PanelActionItems(PanelView& view, PanelViewModel& model, PanelActionItemsEnvironment environment,
                                   QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_vm(model)
    , m_env(std::move(environment))
    , m_review(m_reviewItems, ActionItemReviewHooks{[this] { return m_exportState.isExporting(); },
                                                    [this] { exportReviewed(); }, [this] { closeReview(); },
                                                    [this] { Q_EMIT reviewItemsChanged(); }, [this] { return now(); }})
{
    // The review model's `edited` hook emits reviewItemsChanged too, so an edit made there comes
    // back to it as a sync(), just like a change made here.
    connect(this, &PanelActionItems::reviewItemsChanged, &m_review, &ActionItemReviewModel::sync);
    connect(this, &PanelActionItems::exportStateChanged, &m_review, &ActionItemReviewModel::exportStateChanged);
    m_followTimer.setSingleShot(true);
    m_followTimer.setInterval(std::chrono::milliseconds(16));
    connect(&m_followTimer, &QTimer::timeout, this, &PanelActionItems::followAnswer);
    connect(&m_vm, &PanelViewModel::streamingOutputChanged, this, &PanelActionItems::answerChanged);
    connect(&m_vm, &PanelViewModel::isStreamingChanged, this, &PanelActionItems::followAnswer);
    connect(&m_vm, &PanelViewModel::currentActionChanged, this, &PanelActionItems::followAnswer);
    connect(&m_view, &PanelView::showActionReviewChanged, this, &PanelActionItems::reviewShownChanged);
    followAnswer();
}

void PanelActionItems::answerChanged()
{
    if (!m_vm.isStreaming()) {
        followAnswer();
        return;
    }
    // A running timer is not started again: with text arriving every 5 ms, restarts would push the
    // 16 ms back until the stream paused.
    if (!m_followTimer.isActive())
        m_followTimer.start();
}

void PanelActionItems::followAnswer()
{
    // This call does the work the timer was waiting for, also when a finished stream or a changed
    // action called it directly.
    m_followTimer.stop();
    const bool shown = m_vm.currentAction() == PanelAction::extractActions;
    // Another action's answer is not looked at line by line. A finished answer is shown whole
    // at once; a streaming one catches up over the next frames.
    const bool streaming = m_vm.isStreaming();
    // Another action passes an empty text, which clears the rows.
    if (!m_lines.follow(shown ? QStringView(m_vm.streamingOutput()) : QStringView(), streaming ? linesPerFrame : -1))
        m_followTimer.start();
    if (std::exchange(m_shown, shown) != shown)
        Q_EMIT shownChanged();
}

QDateTime PanelActionItems::now() const { return m_env.now ? m_env.now() : QDateTime::currentDateTimeUtc(); }

QVariantList PanelActionItems::reviewItemsList() const
{
    QVariantList list;
    for (const ActionItemDraft& draft : m_reviewItems)
        list.append(QVariantMap{{QStringLiteral("id"), draft.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("title"), draft.title},
                                {QStringLiteral("isSelected"), draft.isSelected},
                                {QStringLiteral("owner"), draft.owner},
                                {QStringLiteral("hasDueDate"), draft.dueDate.has_value()},
                                {QStringLiteral("destination"), rawValue(draft.destination)},
                                {QStringLiteral("destinationIndex"), int(draft.destination)}});
    return list;
}

// Counts ticked drafts with a blank title too, although the export skips them: with three ticked
// and one of them blank this gives 3, while at most two are sent.
int PanelActionItems::selectedCount() const
{
    return int(std::count_if(m_reviewItems.cbegin(), m_reviewItems.cend(),
                             [](const ActionItemDraft& d) { return d.isSelected; }));
}

bool PanelActionItems::reviewShown() const { return m_view.showActionReview(); }

// Only closing can be refused. An accepted change is announced through the view's own signal,
// connected in the constructor.
void PanelActionItems::setReviewShown(bool shown)
{
    if (!shown && !m_exportState.canDismissReview()) {
        // The view may have closed itself: it is told again that the review stays.
        Q_EMIT reviewShownChanged();
        return;
    }
    m_view.setShowActionReview(shown);
}

void PanelActionItems::setReviewItems(QList<ActionItemDraft> items)
{
    m_reviewItems = std::move(items);
    Q_EMIT reviewItemsChanged();
}

// Compares the old state with the new one and signals only when an export starts or ends. The new
// state is in place before the signal, as the review model's hook reads it from here.
void PanelActionItems::setExportState(ActionItemExportState state)
{
    const bool exporting = m_exportState.isExporting();
    m_exportState = std::move(state);
    if (exporting != m_exportState.isExporting())
        Q_EMIT exportStateChanged();
}

// This setter and the three below take a row of the current list. A row out of range or an equal
// value ends without a signal, so a view writing back what it has just read starts no new round.
void PanelActionItems::setItemSelected(int row, bool selected)
{
    if (row < 0 || row >= m_reviewItems.size() || m_reviewItems[row].isSelected == selected)
        return;
    m_reviewItems[row].isSelected = selected;
    Q_EMIT reviewItemsChanged();
}

void PanelActionItems::setItemTitle(int row, const QString& title)
{
    if (row < 0 || row >= m_reviewItems.size() || m_reviewItems[row].title == title)
        return;
    m_reviewItems[row].title = title;
    Q_EMIT reviewItemsChanged();
}

void PanelActionItems::setItemOwner(int row, const QString& owner)
{
    if (row < 0 || row >= m_reviewItems.size() || m_reviewItems[row].owner == owner)
        return;
    m_reviewItems[row].owner = owner;
    Q_EMIT reviewItemsChanged();
}

// An unknown raw value changes nothing. The due date is left as it is, and a calendar draft
// without one counts as a failure when exported.
void PanelActionItems::setItemDestination(int row, const QString& destination)
{
    const std::optional<ActionItemDestination> value = actionItemDestinationFromRawValue(destination);
    if (!value || row < 0 || row >= m_reviewItems.size() || m_reviewItems[row].destination == *value)
        return;
    m_reviewItems[row].destination = *value;
    Q_EMIT reviewItemsChanged();
}

void PanelActionItems::presentActionReview()
{
    const QList<ActionItemDraft> drafts = ActionItemReviewBuilder::makeDrafts(m_vm.streamingOutput(), now());
    if (drafts.isEmpty()) {
        m_vm.setLastError(quorvane::tr("actions.none_found"));
        return;
    }
    const QUuid generation = m_vm.outputGenerationID();
    // Replaces the list even when nothing is pending; then the review stays closed and the toast
    // gives the number already committed for this answer.
    setReviewItems(m_exportState.pendingItems(drafts, generation));
    if (!m_reviewItems.isEmpty()) {
        m_view.setShowActionReview(true);
        return;
    }
    m_view.showToast(trFormat("actions.export_done", qint64(m_exportState.committedCount(generation))), 2);
}

void PanelActionItems::exportReviewed() { detach(exportReviewedActionItems()); }

QCoro::Task<> PanelActionItems::exportReviewedActionItems()
{
    // The panel may be destroyed during a co_await, so this is checked after the wait, before any
    // member is touched.
    QPointer<PanelActionItems> self(this);
    const QUuid generation = m_vm.outputGenerationID();
    {
        // Changed as a copy, because setExportState() finds the start of an export by comparing
        // with the state still held. A refused begin leaves everything as it was.
        ActionItemExportState state = m_exportState;
        if (!state.beginExport(generation))
            co_return;
        // Written back at once: it keeps the review open and marks the export as running.
        setExportState(std::move(state));
    }
    // A list of its own, since m_reviewItems shrinks while the loop below runs.
    QList<ActionItemDraft> items;
    for (const ActionItemDraft& draft : m_exportState.pendingItems(m_reviewItems, generation))
        if (draft.isSelected && !TextAnalysis::trimmed(draft.title).isEmpty())
            items.append(draft);
    if (items.isEmpty()) {
        // Nothing to send: the export is ended again, without an activity record, and an earlier
        // error message stays.
        ActionItemExportState state = m_exportState;
        state.finishExport(generation);
        setExportState(std::move(state));
        co_return;
    }
    m_vm.setLastError(std::nullopt);

    const std::optional<MailMessageRef> message = m_vm.runtimeMessage();
    ActivityHistoryStore* history = m_vm.environment().activity ? m_vm.environment().activity() : nullptr;
    QUuid recordID = QUuid::createUuid();
    if (history && !history->writesBlockedByFactoryReset()) {
        // The store trims the texts and cuts them to 300 characters.
        recordID = history->add(QuorvaneActivityKind::actionItems, QuorvaneActivityOrigin::user,
                                quorvane::tr("activity.action_items_export"),
                                message ? std::optional<QString>(message->subject) : std::nullopt,
                                message ? std::optional<QString>(message->account) : std::nullopt, std::nullopt,
                                qint64(items.size()), QuorvaneActivityDestination::today);
    }

    // Held here so that the exporter lives through all the waits.
    const std::shared_ptr<CalendarExporter> exporter =
        m_env.calendar ? m_env.calendar() : CalendarExporter::shared();
    int verified = 0;
    int unverified = 0;
    int failures = 0;
    for (const ActionItemDraft& draft : items) {
        const bool hasOwner = !TextAnalysis::trimmed(draft.owner).isEmpty();
        // Still empty after the try block means failure: the exporter threw, or a calendar draft
        // has no due date.
        std::optional<CalendarExportResult> result;
        try {
            if (draft.destination == ActionItemDestination::reminders) {
                const QString title =
                    hasOwner ? trFormat("actions.title_with_owner", draft.title, draft.owner) : draft.title;
                QCoro::Task<QList<CalendarExportResult>> saving = exporter->exportTasks({title}, draft.dueDate);
                const QList<CalendarExportResult> results = co_await std::move(saving);
                // No result without an error is taken as saved, so the draft is committed below
                // and not kept for another try.
                result = results.isEmpty() ? CalendarExportResult::committedIdentifierUnavailable() : results.first();
            } else if (draft.dueDate) {
                CalendarEvent event;
                event.title = draft.title;
                event.start = *draft.dueDate;
                // An event lasts one hour: due at 14:00, it ends at 15:00.
                event.end = draft.dueDate->addSecs(3600);
                if (hasOwner)
                    event.notes = trFormat("actions.owner_note", draft.owner);
                QCoro::Task<CalendarExportResult> saving = exporter->exportEvent(std::move(event));
                result = co_await std::move(saving);
            }
        } catch (...) {
            // The error's own text is not shown: the counts say what needs attention.
            result.reset();
        }
        if (!self)
            co_return;
        // A failed draft stays in the review list, and the loop goes on with the next one.
        if (!result) {
            ++failures;
            continue;
        }
        ++(result->isVerified() ? verified : unverified);
        // An unverified save is committed as well, since sending it again could create a
        // duplicate. The draft is removed by fingerprint because rows move as others leave the
        // list.
        m_exportState.markCommitted(draft, generation);
        m_reviewItems.removeIf([&](const ActionItemDraft& d) { return d.sourceFingerprint == draft.sourceFingerprint; });
        Q_EMIT reviewItemsChanged();
    }
    {
        // Done before the generation is compared below, so the export also ends when a newer
        // answer has come.
        ActionItemExportState state = m_exportState;
        state.finishExport(generation);
        setExportState(std::move(state));
    }

    if (history) {
        // Counts given as verified, unverified, failed: 3, 0, 0 is a success; 2, 1, 0 and 1, 0, 2
        // are partial; 0, 0, 2 is a failure.
        const QuorvaneActivityStatus status = unverified == 0 && failures == 0 ? QuorvaneActivityStatus::succeeded
                                              : verified + unverified >= 1      ? QuorvaneActivityStatus::partiallySucceeded
                                                                                : QuorvaneActivityStatus::failed;
        history->finish(recordID, status,
                        trFormat("actions.export_result", qint64(verified), qint64(unverified), qint64(failures)),
                        qint64(verified + unverified));
    }

    if (m_vm.outputGenerationID() != generation) {
        // A newer answer replaced this one: its outcome stays in the activity history.
        m_view.setShowActionReview(false);
        co_return;
    }
    if (failures == 0 && unverified == 0) {
        m_view.setShowActionReview(false);
        m_view.showToast(trFormat("actions.export_done", qint64(verified)), 2);
        co_return;
    }
    // Unverified saves alone leave nothing to retry, so the review closes. After 2 verified and 1
    // failed it stays open with the failed draft, and the message gives 2, 0 and 1.
    if (failures == 0)
        m_view.setShowActionReview(false);
    m_vm.setLastError(trFormat("actions.export_attention", qint64(verified), qint64(unverified), qint64(failures)));
}

QVariantList PanelActionItems::destinations()
{
    // `value` is the raw value setItemDestination() accepts. A view that uses destinationIndex as
    // a position in this list needs the order here to match the enum's numbers.
    return {QVariantMap{{QStringLiteral("value"), rawValue(ActionItemDestination::reminders)},
                        {QStringLiteral("label"), quorvane::tr("actions.destination_reminders")}},
            QVariantMap{{QStringLiteral("value"), rawValue(ActionItemDestination::calendar)},
                        {QStringLiteral("label"), quorvane::tr("actions.destination_calendar")}}};
}

QVariantMap PanelActionItems::texts()
{
    QVariantMap map;
    // The dots become underscores, as QML would read a dot as access to a nested member:
    // "common.close" is found as common_close.
    for (const char* key : {"actions.review_title", "actions.export_selected", "actions.include_item",
                            "actions.title_placeholder", "actions.destination_label", "actions.exporting",
                            "common.close"})
        map.insert(QString::fromLatin1(key).replace(u'.', u'_'), quorvane::tr(key));
    return map;
}

} // namespace quorvane
