/*
 * Presents the store's activity history to a page as a list model, a set of texts and a few
 * actions. ActivityHistoryRows keeps its own copy of the records and turns each new list into row
 * insertions, removals and updates, or a reset when the order does not fit. Clear, undo and
 * dismiss go to the store and do not touch the rows; its recordsChanged signal brings the effect
 * back through syncRows(). A timer renews the relative times between changes, and static functions
 * turn enum values, counts and times into labels, tones and icon names.
 */
#include "records/ActivityHistoryViewModel.h"

#include "foundation/Clock.h"
#include "foundation/Localization.h"
#include "ui/TovrelDesign.h"

#include <QHash>
#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <QSet>

namespace quorvane {

using Status = QuorvaneActivityStatus;
using Origin = QuorvaneActivityOrigin;
using Kind = QuorvaneActivityKind;

namespace {

// An absent text becomes an empty string, so the roles built on it give a string and not an
// invalid value.
QString nonEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

} // namespace

// --- rows

ActivityHistoryRows::ActivityHistoryRows(QObject* parent)
    : QAbstractListModel(parent)
{
}

int ActivityHistoryRows::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant ActivityHistoryRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_records.size())
        return {};
    const QuorvaneActivityRecord& r = m_records.at(index.row());
    switch (role) {
    // dismiss() of the view model parses this text back into an id; QUuid accepts it without
    // braces and in upper case.
    case RecordIdRole: return r.id.toString(QUuid::WithoutBraces).toUpper();
    case Qt::DisplayRole:
    case TitleRole: return r.title;
    case TargetRole: return nonEmpty(r.target);
    case AccountRole: return nonEmpty(r.account);
    case DetailRole: return nonEmpty(r.detail);
    case ItemsTextRole: return r.affectedCount ? ActivityHistoryViewModel::itemsText(*r.affectedCount) : QString();
    // Read from the cache and not computed here, so what a view shows changes only together with a
    // dataChanged signal.
    case RelativeTimeRole: return m_relativeTimes.value(index.row());
    case StatusLabelRole: return ActivityHistoryViewModel::statusLabel(r.status);
    case StatusToneRole: return ActivityHistoryViewModel::statusTone(r.status);
    case OriginLabelRole: return ActivityHistoryViewModel::originLabel(r.origin);
    case KindIconRole: return ActivityHistoryViewModel::kindIconName(r.kind);
    default: return {};
    }
}

// A role added to data() also needs an entry here before a QML delegate can use it by name.
QHash<int, QByteArray> ActivityHistoryRows::roleNames() const
{
    return {
        {RecordIdRole, "recordId"},
        {TitleRole, "title"},
        {TargetRole, "target"},
        {AccountRole, "account"},
        {DetailRole, "detail"},
        {ItemsTextRole, "itemsText"},
        {RelativeTimeRole, "relativeTime"},
        {StatusLabelRole, "statusLabel"},
        {StatusToneRole, "statusTone"},
        {OriginLabelRole, "originLabel"},
        {KindIconRole, "kindIcon"},
    };
}

// Brings the rows to `records` with small steps, so a view can keep its position and animate. From
// A, B, C to D, A, C, the staying ids are A, C on both sides; B is removed, then D is inserted at
// row 0. m_relativeTimes runs parallel to m_records and must change with it at every step.
void ActivityHistoryRows::sync(const QList<QuorvaneActivityRecord>& records, const QDateTime& now)
{
    QSet<QUuid> nextIds;
    for (const auto& r : records)
        nextIds.insert(r.id);
    QSet<QUuid> currentIds;
    for (const auto& r : std::as_const(m_records))
        currentIds.insert(r.id);

    // Rows that stay must keep their order; the store never reorders them, but should it,
    // the rows are simply rebuilt.
    QList<QUuid> staying;
    for (const auto& r : std::as_const(m_records)) {
        if (nextIds.contains(r.id))
            staying << r.id;
    }
    QList<QUuid> stayingInNext;
    for (const auto& r : records) {
        if (currentIds.contains(r.id))
            stayingInNext << r.id;
    }
    // The second test catches an id that occurs twice in the new list, which the row by row steps
    // below could not match up.
    if (staying != stayingInNext || nextIds.size() != records.size()) {
        beginResetModel();
        m_records = records;
        m_relativeTimes.clear();
        for (const auto& r : std::as_const(m_records))
            m_relativeTimes << ActivityHistoryViewModel::relativeTimeText(r.updatedAt, now);
        endResetModel();
        return;
    }

    // From the bottom up, so a removal does not shift the rows still to be checked.
    for (int row = int(m_records.size()) - 1; row >= 0; --row) {
        if (!nextIds.contains(m_records.at(row).id)) {
            beginRemoveRows({}, row, row);
            m_records.removeAt(row);
            m_relativeTimes.removeAt(row);
            endRemoveRows();
        }
    }
    // The rows left are in the same relative order as in the new list, and those before `row`
    // already match it. A different id at this place therefore belongs to a new record, which is
    // inserted here.
    for (int row = 0; row < records.size(); ++row) {
        const QuorvaneActivityRecord& next = records.at(row);
        if (row >= m_records.size() || m_records.at(row).id != next.id) {
            beginInsertRows({}, row, row);
            m_records.insert(row, next);
            m_relativeTimes.insert(row, ActivityHistoryViewModel::relativeTimeText(next.updatedAt, now));
            endInsertRows();
        } else if (m_records.at(row) != next) {
            m_records[row] = next;
            m_relativeTimes[row] = ActivityHistoryViewModel::relativeTimeText(next.updatedAt, now);
            // Sent without a list of roles, which tells views that any of them may have changed.
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
}

void ActivityHistoryRows::refreshRelativeTimes(const QDateTime& now)
{
    for (int row = 0; row < m_records.size(); ++row) {
        QString text = ActivityHistoryViewModel::relativeTimeText(m_records.at(row).updatedAt, now);
        // Only rows whose text differs are announced, and only for this role. A record several
        // days old gives the same text for hours and causes no repainting.
        if (text != m_relativeTimes.at(row)) {
            m_relativeTimes[row] = std::move(text);
            Q_EMIT dataChanged(index(row), index(row), {RelativeTimeRole});
        }
    }
}

// --- view model

ActivityHistoryViewModel::ActivityHistoryViewModel(ActivityHistoryStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    // The page this model is given to draws with the shared design tokens.
    registerDesignModule();
    // Looked up once, here. The namespace is spelled out because inside a QObject class a plain
    // tr() would find QObject::tr().
    m_texts = {
        {QStringLiteral("title"), quorvane::tr("activity.title")},
        {QStringLiteral("subtitle"), quorvane::tr("activity.subtitle")},
        {QStringLiteral("clear"), quorvane::tr("activity.clear")},
        {QStringLiteral("cleared"), quorvane::tr("activity.cleared")},
        {QStringLiteral("undo"), quorvane::tr("action.undo")},
        {QStringLiteral("persistenceError"), quorvane::tr("activity.persistence_error")},
        {QStringLiteral("emptyTitle"), quorvane::tr("activity.empty_title")},
        {QStringLiteral("emptyBody"), quorvane::tr("activity.empty_body")},
        {QStringLiteral("confirmTitle"), quorvane::tr("activity.clear_confirm_title")},
        {QStringLiteral("confirmBody"), quorvane::tr("activity.clear_confirm_body")},
        {QStringLiteral("confirmAction"), quorvane::tr("activity.clear_confirm_action")},
        {QStringLiteral("cancel"), quorvane::tr("alert.cancel")},
        {QStringLiteral("dismiss"), quorvane::tr("activity.dismiss")},
    };
    // The store read its file in its own constructor, so the first rows are fetched here and not
    // awaited from a signal. m_hadRecords starts from the same state, so the first change is
    // compared with what the page began with.
    m_hadRecords = hasRecords();
    m_rows.sync(m_store.records(), defaultClock().now());

    connect(&m_store, &ActivityHistoryStore::recordsChanged, this, &ActivityHistoryViewModel::syncRows);
    // This signal and the next are passed straight on; the view model keeps no copy of either
    // state that would need updating.
    connect(&m_store, &ActivityHistoryStore::canUndoClearChanged, this, &ActivityHistoryViewModel::canUndoClearChanged);
    connect(&m_store, &ActivityHistoryStore::persistenceFailedChanged, this,
            &ActivityHistoryViewModel::persistenceFailedChanged);

    m_clock.setInterval(relativeTimeRefresh);
    connect(&m_clock, &QTimer::timeout, this, &ActivityHistoryViewModel::refreshRelativeTimes);
    m_clock.start();
}

QVariantMap ActivityHistoryViewModel::icons() const
{
    // A trash can, a filled warning triangle and a shield with a check mark.
    return {
        {QStringLiteral("cleared"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("warning"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("empty"), QStringLiteral("security-high-symbolic")},
    };
}

void ActivityHistoryViewModel::syncRows()
{
    m_rows.sync(m_store.records(), defaultClock().now());
    // The rows are already up to date when this signal goes out. It is sent only when the answer
    // changes, as with the first record added or the last one removed, and not when a second
    // record arrives.
    if (hasRecords() != m_hadRecords) {
        m_hadRecords = hasRecords();
        Q_EMIT hasRecordsChanged();
    }
}

void ActivityHistoryViewModel::refreshRelativeTimes()
{
    m_rows.refreshRelativeTimes(defaultClock().now());
}

void ActivityHistoryViewModel::setShowClearConfirmation(bool show)
{
    if (m_showClearConfirmation == show)
        return;
    m_showClearConfirmation = show;
    Q_EMIT showClearConfirmationChanged();
}

// Only opens the question; the store is left alone until confirmClear().
void ActivityHistoryViewModel::requestClear()
{
    setShowClearConfirmation(true);
}

void ActivityHistoryViewModel::confirmClear()
{
    // Closed before clearing, so whoever reacts to the store's signals already sees the question
    // gone.
    setShowClearConfirmation(false);
    m_store.clear();
}

void ActivityHistoryViewModel::cancelClear()
{
    setShowClearConfirmation(false);
}

void ActivityHistoryViewModel::undoClear()
{
    // Needs no check here: the store ignores the call when there is nothing to undo.
    m_store.undoClear();
}

void ActivityHistoryViewModel::dismiss(const QString& recordId)
{
    // Text that is not a valid id parses to a null QUuid, which is dropped here before it reaches
    // the store.
    const QUuid id(recordId);
    if (!id.isNull())
        m_store.dismiss(id);
}

QString ActivityHistoryViewModel::statusLabel(Status status)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // status added later. A value outside the enum falls through to the empty text.
    switch (status) {
    case Status::proposed: return quorvane::tr("activity.status.proposed");
    case Status::working: return quorvane::tr("activity.status.working");
    case Status::succeeded: return quorvane::tr("activity.status.succeeded");
    case Status::partiallySucceeded: return quorvane::tr("activity.status.partiallySucceeded");
    case Status::failed: return quorvane::tr("activity.status.failed");
    case Status::undone: return quorvane::tr("activity.status.undone");
    case Status::dismissed: return quorvane::tr("activity.status.dismissed");
    }
    return {};
}

QString ActivityHistoryViewModel::originLabel(Origin origin)
{
    switch (origin) {
    // What the user started gets no origin label; an empty string stands for that.
    case Origin::user: return {};
    case Origin::quorvaneSuggestion: return quorvane::tr("activity.origin.quorvaneSuggestion");
    case Origin::learnedChoice: return quorvane::tr("activity.origin.learnedChoice");
    case Origin::recovery: return quorvane::tr("activity.origin.recovery");
    }
    return {};
}

// Gives a colour name, not a colour. Working and partly succeeded share orange, so the tone alone
// does not tell them apart; a value outside the enum gets the same muted tone as undone and
// dismissed.
QString ActivityHistoryViewModel::statusTone(Status status)
{
    switch (status) {
    case Status::proposed: return QStringLiteral("blue");
    case Status::working: return QStringLiteral("orange");
    case Status::succeeded: return QStringLiteral("green");
    case Status::partiallySucceeded: return QStringLiteral("orange");
    case Status::failed: return QStringLiteral("red");
    case Status::undone:
    case Status::dismissed: return QStringLiteral("secondary");
    }
    return QStringLiteral("secondary");
}

QString ActivityHistoryViewModel::kindIconName(Kind kind)
{
    // The nearest names of the freedesktop icon naming (a paper plane, a magic wand, a full
    // tray, a clock with a circular arrow, a checklist, a brain, a bolt).
    switch (kind) {
    case Kind::compose: return QStringLiteral("mail-send-symbolic");
    case Kind::draftRewrite: return QStringLiteral("document-edit-symbolic");
    case Kind::inboxCleanup: return QStringLiteral("mail-read-symbolic");
    case Kind::waitingOn: return QStringLiteral("document-open-recent-symbolic");
    case Kind::actionItems: return QStringLiteral("view-list-bullet-symbolic");
    case Kind::relationshipMemory: return QStringLiteral("avatar-default-symbolic");
    case Kind::myAction: return QStringLiteral("system-run-symbolic");
    }
    return {};
}

QString ActivityHistoryViewModel::itemsText(qint64 count)
{
    // A plural form per language; the count is written in the current locale.
    const int n = int(std::clamp<qint64>(count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return qtTrId("activity.items", n);
}

// Uses the largest unit that fits and rounds down: 59 gives 59 seconds, 60 gives 1 minute, 7199
// gives 1 hour and 90000 gives 1 day.
QString ActivityHistoryViewModel::relativeTimeText(const QDateTime& since, const QDateTime& now)
{
    // A time later than `now`, as after the clock was set back, counts as 0 seconds and not as a
    // negative age.
    const qint64 seconds = std::max<qint64>(0, since.secsTo(now));
    if (seconds < 60)
        return trFormat("activity.time.seconds", seconds);
    if (seconds < 3600)
        return trFormat("activity.time.minutes", seconds / 60);
    if (seconds < 86400)
        return trFormat("activity.time.hours", seconds / 3600);
    return trFormat("activity.time.days", seconds / 86400);
}

} // namespace quorvane
