#pragma once

// The review sheet's list: one row per action-item draft of the panel. Every edit is written
// straight into the draft with the row's id (never by position, so a draft that an export
// removes while the user types never moves an edit to another row). While an export runs
// nothing is edited. Main thread.

#include "followups/ActionItems.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace quorvane {

struct ActionItemReviewHooks {
    std::function<bool()> isExporting;
    std::function<void()> exportSelected;
    std::function<void()> close;
    // After an edit was written into a draft.
    std::function<void()> edited;
    // Wall clock and zone of the proposed due date; none means the system's.
    std::function<QDateTime()> now;
    QTimeZone zone = QTimeZone::systemTimeZone();
};

class ActionItemReviewModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectedCountChanged)
    Q_PROPERTY(QString selectedCountText READ selectedCountText NOTIFY selectedCountChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
    Q_PROPERTY(bool canExport READ canExport NOTIFY canExportChanged)
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        IsSelectedRole,
        OwnerRole,
        DestinationRole,
        DestinationIndexRole,
        HasDueDateRole,
        DueDateTextRole,
        DueYearRole,
        // 0 (January) to 11, as the calendar grid counts.
        DueMonthRole,
        DueDayRole,
        DueHourRole,
        DueMinuteRole,
    };

    // `drafts` is the panel's list, which outlives the model.
    ActionItemReviewModel(QList<ActionItemDraft>& drafts, ActionItemReviewHooks hooks, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_drafts.size()); }
    // Selected drafts whose title is not blank: the ones an export sends.
    int selectedCount() const;
    QString selectedCountText() const;
    bool isExporting() const { return m_hooks.isExporting && m_hooks.isExporting(); }
    bool canExport() const { return !isExporting() && selectedCount() > 0; }
    static QVariantList destinations();
    static QVariantMap texts();

    // Edits by draft id; an unknown id (the draft was exported meanwhile) changes nothing.
    Q_INVOKABLE void setSelected(const QString& id, bool selected);
    Q_INVOKABLE void setTitle(const QString& id, const QString& title);
    Q_INVOKABLE void setOwner(const QString& id, const QString& owner);
    // Calendar without a date proposes the default; reminders never touches the date.
    Q_INVOKABLE void setDestination(const QString& id, const QString& destination);
    // On: the existing date, or the default; off: no date.
    Q_INVOKABLE void setHasDueDate(const QString& id, bool hasDueDate);
    // The due day (month 1 to 12), keeping the time of day.
    Q_INVOKABLE void setDueDay(const QString& id, int year, int month, int day);
    Q_INVOKABLE void setDueTime(const QString& id, int hour, int minute);

    Q_INVOKABLE void requestExport();
    Q_INVOKABLE void requestClose();

    // Tomorrow at 09:00:00 in `zone` (calendar days; a skipped 09:00 becomes the first time
    // after the gap, a repeated one its first occurrence). When 09:00 cannot be had, tomorrow
    // at the time of `now`; when no day can be added, `now` plus 86,400 s.
    static QDateTime defaultDueDate(const QDateTime& now, const QTimeZone& zone);
    QDateTime defaultDueDate() const;

    // The owner changed the list (new drafts, drafts removed by an export, edits of its own).
    void sync();
    // The owner's export state changed.
    void exportStateChanged();

Q_SIGNALS:
    void countChanged();
    void selectedCountChanged();
    void isExportingChanged();
    void canExportChanged();

private:
    qsizetype indexOf(const QString& id) const;
    // Runs `edit` on the draft with `id`, then tells the views and the owner what changed.
    void edit(const QString& id, const std::function<bool(ActionItemDraft&)>& edit);
    void countsMayHaveChanged();
    QDateTime local(const QDateTime& instant) const;

    QList<ActionItemDraft>& m_drafts;
    ActionItemReviewHooks m_hooks;
    // The drafts as the views last saw them.
    QList<ActionItemDraft> m_shown;
    int m_selectedCount = 0;
    bool m_canExport = false;
    bool m_exporting = false;
};

} // namespace quorvane
