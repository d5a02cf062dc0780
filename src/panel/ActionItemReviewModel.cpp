/*
 * Offers a list of action item drafts to a view as rows and applies the user's edits to them.
 * m_drafts is the caller's working list and m_shown the copy the rows are served from. An accepted
 * edit changes m_drafts, then sync carries the difference into m_shown with the matching model
 * signals, and last the edited hook runs. Due dates are read in the hooks' time zone, or in local
 * time when that is not valid. Export and close requests are passed on to hooks after checking the
 * current state.
 */
#include "panel/ActionItemReviewModel.h"

#include "foundation/Localization.h"
#include "platform/text/DatePhraseRecognizer.h"
#include "platform/text/TextAnalysis.h"

#include <QLocale>

namespace quorvane {

ActionItemReviewModel::ActionItemReviewModel(QList<ActionItemDraft>& drafts, ActionItemReviewHooks hooks,
                                             QObject* parent)
    : QAbstractListModel(parent)
    , m_drafts(drafts)
    , m_hooks(std::move(hooks))
    , m_shown(drafts)
{
    m_selectedCount = selectedCount();
    m_exporting = isExporting();
    m_canExport = canExport();
}

int ActionItemReviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QDateTime ActionItemReviewModel::local(const QDateTime& instant) const
{
    return m_hooks.zone.isValid() ? instant.toTimeZone(m_hooks.zone) : instant.toLocalTime();
}

QVariant ActionItemReviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const ActionItemDraft& draft = m_shown.at(index.row());
    // Relies on the due roles being numbered as one run from DueDateTextRole to DueMinuteRole; a
    // role added inside it without its own case would return the minute.
    if (role >= DueDateTextRole && role <= DueMinuteRole) {
        // The picker shows the default should a row ever show it without a date.
        const QDateTime due = local(draft.dueDate ? *draft.dueDate : defaultDueDate());
        switch (role) {
        case DueDateTextRole:
            return QLocale().toString(due.date(), QLocale::ShortFormat);
        case DueYearRole:
            return due.date().year();
        case DueMonthRole:
            // Zero-based: March reads as 2, while setDueDay takes 3 for it.
            return due.date().month() - 1;
        case DueDayRole:
            return due.date().day();
        case DueHourRole:
            return due.time().hour();
        default:
            return due.time().minute();
        }
    }
    switch (role) {
    case IdRole:
        return draft.id.toString(QUuid::WithoutBraces);
    case TitleRole:
        return draft.title;
    case IsSelectedRole:
        return draft.isSelected;
    case OwnerRole:
        return draft.owner;
    case DestinationRole:
        return rawValue(draft.destination);
    case DestinationIndexRole:
        return int(draft.destination);
    case HasDueDateRole:
        return draft.dueDate.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> ActionItemReviewModel::roleNames() const
{
    return {{IdRole, "draftId"},           {TitleRole, "title"},
            {IsSelectedRole, "isSelected"}, {OwnerRole, "owner"},
            {DestinationRole, "destination"}, {DestinationIndexRole, "destinationIndex"},
            {HasDueDateRole, "hasDueDate"}, {DueDateTextRole, "dueDateText"},
            {DueYearRole, "dueYear"},       {DueMonthRole, "dueMonth"},
            {DueDayRole, "dueDay"},         {DueHourRole, "dueHour"},
            {DueMinuteRole, "dueMinute"}};
}

int ActionItemReviewModel::selectedCount() const
{
    // Counts from m_drafts, and a selected draft whose trimmed title is empty is left out: three
    // selected drafts with one blank title give 2.
    return int(std::count_if(m_drafts.cbegin(), m_drafts.cend(), [](const ActionItemDraft& d) {
        return d.isSelected && !TextAnalysis::trimmed(d.title).isEmpty();
    }));
}

QString ActionItemReviewModel::selectedCountText() const
{
    return trFormat("actions.selected_count", m_selectedCount);
}

QVariantList ActionItemReviewModel::destinations()
{
    return {QVariantMap{{QStringLiteral("value"), rawValue(ActionItemDestination::reminders)},
                        {QStringLiteral("label"), quorvane::tr("actions.destination_reminders")},
                        {QStringLiteral("symbol"), QStringLiteral("checklist")}},
            QVariantMap{{QStringLiteral("value"), rawValue(ActionItemDestination::calendar)},
                        {QStringLiteral("label"), quorvane::tr("actions.destination_calendar")},
                        {QStringLiteral("symbol"), QStringLiteral("calendar")}}};
}

QVariantMap ActionItemReviewModel::texts()
{
    QVariantMap map;
    // Dots become underscores, as in actions_due_hour for actions.due_hour, because a dot in a QML
    // expression means member access.
    for (const char* key :
         {"actions.review_title", "actions.review_subtitle", "common.close", "actions.include_item",
          "actions.title_placeholder", "actions.destination_label", "actions.owner_placeholder", "actions.has_due_date",
          "common.cancel", "actions.export_selected", "actions.due_date_choose", "actions.due_hour",
          "actions.due_minute", "actions.previous_month", "actions.next_month"})
        map.insert(QString::fromLatin1(key).replace(u'.', u'_'), quorvane::tr(key));
    return map;
}

qsizetype ActionItemReviewModel::indexOf(const QString& id) const
{
    // Text that is not a UUID parses to the null one, so -1 also covers malformed ids.
    const QUuid uuid(id);
    if (uuid.isNull())
        return -1;
    for (qsizetype i = 0; i < m_drafts.size(); ++i)
        if (m_drafts.at(i).id == uuid)
            return i;
    return -1;
}

// The one route for changes to a draft: it refuses them while isExporting() is true and ignores
// unknown ids. The callback returns whether it changed anything; on false neither sync nor the
// hook runs. sync comes before the hook so that the rows are current when the hook is called.
void ActionItemReviewModel::edit(const QString& id, const std::function<bool(ActionItemDraft&)>& edit)
{
    if (isExporting())
        return;
    const qsizetype at = indexOf(id);
    if (at < 0 || !edit(m_drafts[at]))
        return;
    sync();
    if (m_hooks.edited)
        m_hooks.edited();
}

void ActionItemReviewModel::setSelected(const QString& id, bool selected)
{
    // std::exchange returns the old value, so writing the value already there reports no change.
    edit(id, [&](ActionItemDraft& d) { return std::exchange(d.isSelected, selected) != selected; });
}

void ActionItemReviewModel::setTitle(const QString& id, const QString& title)
{
    edit(id, [&](ActionItemDraft& d) { return std::exchange(d.title, title) != title; });
}

void ActionItemReviewModel::setOwner(const QString& id, const QString& owner)
{
    edit(id, [&](ActionItemDraft& d) { return std::exchange(d.owner, owner) != owner; });
}

void ActionItemReviewModel::setDestination(const QString& id, const QString& destination)
{
    const std::optional<ActionItemDestination> value = actionItemDestinationFromRawValue(destination);
    if (!value)
        return;
    edit(id, [&](ActionItemDraft& d) {
        if (d.destination == *value)
            return false;
        d.destination = *value;
        // A calendar item is given a date when it has none; one already set is kept, and going
        // back to reminders does not remove it.
        if (*value == ActionItemDestination::calendar && !d.dueDate)
            d.dueDate = defaultDueDate();
        return true;
    });
}

void ActionItemReviewModel::setHasDueDate(const QString& id, bool hasDueDate)
{
    edit(id, [&](ActionItemDraft& d) {
        if (d.dueDate.has_value() == hasDueDate)
            return false;
        if (hasDueDate)
            d.dueDate = defaultDueDate();
        else
            d.dueDate.reset();
        return true;
    });
}

void ActionItemReviewModel::setDueDay(const QString& id, int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return;
    edit(id, [&](ActionItemDraft& d) {
        // Only the day changes: an item due on the 10th at 14:30 and moved to day 12 stays at
        // 14:30. Without a date, the time comes from the default.
        const QDateTime current = local(d.dueDate ? *d.dueDate : defaultDueDate());
        const std::optional<QDateTime> changed = zonedDateTime(date, current.time(), m_hooks.zone);
        if (!changed || d.dueDate == changed)
            return false;
        d.dueDate = changed;
        return true;
    });
}

void ActionItemReviewModel::setDueTime(const QString& id, int hour, int minute)
{
    // An hour of 24 or a minute of 60 is not a valid QTime and is ignored. Seconds are set to
    // zero, since only hour and minute are given.
    const QTime time(hour, minute);
    if (!time.isValid())
        return;
    edit(id, [&](ActionItemDraft& d) {
        const QDateTime current = local(d.dueDate ? *d.dueDate : defaultDueDate());
        const std::optional<QDateTime> changed = zonedDateTime(current.date(), time, m_hooks.zone);
        if (!changed || d.dueDate == changed)
            return false;
        d.dueDate = changed;
        return true;
    });
}

void ActionItemReviewModel::requestExport()
{
    // Asks canExport() again instead of reading m_canExport, which is only as fresh as its last
    // refresh.
    if (canExport() && m_hooks.exportSelected)
        m_hooks.exportSelected();
}

void ActionItemReviewModel::requestClose()
{
    if (!isExporting() && m_hooks.close)
        m_hooks.close();
}

// Aims for 09:00 on the next calendar day: with a valid zone, Monday 23:30 there gives Tuesday
// 09:00. If zonedDateTime yields nothing, the same clock time tomorrow is used; if tomorrow itself
// is not valid, now plus 86400 seconds.
QDateTime ActionItemReviewModel::defaultDueDate(const QDateTime& now, const QTimeZone& zone)
{
    const QDateTime here = zone.isValid() ? now.toTimeZone(zone) : now;
    const QDateTime tomorrow = here.addDays(1);
    if (!tomorrow.isValid())
        return now.addSecs(86400);
    if (const std::optional<QDateTime> nine = zonedDateTime(tomorrow.date(), QTime(9, 0), zone))
        return *nine;
    return tomorrow;
}

QDateTime ActionItemReviewModel::defaultDueDate() const
{
    return defaultDueDate(m_hooks.now ? m_hooks.now() : QDateTime::currentDateTimeUtc(), m_hooks.zone);
}

// Brings m_shown into line with m_drafts in steps: which rows exist, then their contents, then the
// counts. It relies on ids being unique among the drafts, since rows are matched by id alone.
void ActionItemReviewModel::sync()
{
    const auto sameIds = [](const QList<ActionItemDraft>& a, const QList<ActionItemDraft>& b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                          [](const ActionItemDraft& x, const ActionItemDraft& y) { return x.id == y.id; });
    };
    const qsizetype before = m_shown.size();
    if (!sameIds(m_shown, m_drafts)) {
        // Drafts removed (an export committed them) go row by row, so the other rows keep
        // their delegates and whatever is being typed into them; anything else starts over.
        qsizetype j = 0;
        // j counts the drafts found in m_shown in order. With A, B, C, D shown, drafts A, C reach
        // j = 2 and count as a pure removal; drafts C, A stop at 1 and cause a reset.
        for (const ActionItemDraft& shown : m_shown)
            if (j < m_drafts.size() && m_drafts.at(j).id == shown.id)
                ++j;
        if (j == m_drafts.size() && m_drafts.size() < m_shown.size()) {
            // Goes from the last row up, so removing a row does not shift the ones still to be
            // checked: in that example row 3 goes, then row 1.
            for (qsizetype i = m_shown.size() - 1; i >= 0; --i) {
                const QUuid id = m_shown.at(i).id;
                if (std::any_of(m_drafts.cbegin(), m_drafts.cend(), [&](const ActionItemDraft& d) { return d.id == id; }))
                    continue;
                beginRemoveRows({}, int(i), int(i));
                m_shown.removeAt(i);
                endRemoveRows();
            }
        } else {
            beginResetModel();
            m_shown = m_drafts;
            endResetModel();
        }
    }
    // Both lists now hold the same ids in the same order, so index i is valid in each and only
    // changed rows are copied and announced.
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        if (m_shown.at(i) == m_drafts.at(i))
            continue;
        m_shown[i] = m_drafts.at(i);
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed);
    }
    if (m_shown.size() != before)
        Q_EMIT countChanged();
    countsMayHaveChanged();
}

void ActionItemReviewModel::exportStateChanged()
{
    if (std::exchange(m_exporting, isExporting()) != m_exporting)
        Q_EMIT isExportingChanged();
    countsMayHaveChanged();
}

void ActionItemReviewModel::countsMayHaveChanged()
{
    if (std::exchange(m_selectedCount, selectedCount()) != m_selectedCount)
        Q_EMIT selectedCountChanged();
    if (std::exchange(m_canExport, canExport()) != m_canExport)
        Q_EMIT canExportChanged();
}

} // namespace quorvane
