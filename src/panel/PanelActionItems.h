#pragma once

// The panel's action items: the read-only list the answer shows while the action is action
// items (following the stream line by line: only what came after the last complete line is
// looked at again), the review of the drafts made from the answer, and their export as
// reminders or calendar events, one export at a time, each item at most once per answer.
// Main thread.

#include "followups/ActionItems.h"
#include "panel/ActionItemReviewModel.h"

#include <QCoro/QCoroTask>

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace quorvane {

class CalendarExporter;
class PanelView;
class PanelViewModel;

// The shown lines of an answer that may still grow. Each new text that extends the last one
// redoes only the lines after its last line end; any other text is compared row by row, so
// the rows that did not change keep their delegates. Rows are only ever inserted, changed or
// removed, never reset.
class ActionItemLinesModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TextRole = Qt::UserRole + 1 };

    explicit ActionItemLinesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Follows `text`; with a budget, at most that many more complete lines are looked at
    // this time (the rest waits for the next call). Whether the rows show the whole text.
    bool follow(QStringView text, qsizetype lineBudget = -1);
    const QStringList& lines() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

Q_SIGNALS:
    void countChanged();

private:
    // Makes rows [from, end) equal to `rows`, touching only the rows that differ.
    void replaceFrom(qsizetype from, const QStringList& rows);

    // The text seen so far, copied chunk by chunk (never shared with the model's growing text).
    QString m_text;
    // Just after the last line end in m_text, and the rows made from the text before it.
    qsizetype m_consumed = 0;
    qsizetype m_completeRows = 0;
    QStringList m_rows;
};

struct PanelActionItemsEnvironment {
    // The calendar and reminders exporter; none means the process's.
    std::function<std::shared_ptr<CalendarExporter>()> calendar;
    std::function<QDateTime()> now;
};

class PanelActionItems : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* lines READ linesObject CONSTANT)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QVariantList reviewItems READ reviewItemsList NOTIFY reviewItemsChanged)
    Q_PROPERTY(bool reviewShown READ reviewShown WRITE setReviewShown NOTIFY reviewShownChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY exportStateChanged)
    Q_PROPERTY(bool canDismissReview READ canDismissReview NOTIFY exportStateChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY reviewItemsChanged)
    Q_PROPERTY(QVariantList destinations READ destinations CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    // The review sheet's rows, bound to the drafts under review.
    Q_PROPERTY(QObject* review READ reviewObject CONSTANT)

public:
    PanelActionItems(PanelView& view, PanelViewModel& model, PanelActionItemsEnvironment environment,
                     QObject* parent = nullptr);

    // The shown lines of an answer: split at line ends, spaces and tabs trimmed, empty lines
    // dropped, list markers removed.
    static QStringList renderedActionItems(QStringView text) { return ActionItemText::renderedLines(text); }

    ActionItemLinesModel& lines() { return m_lines; }
    ActionItemReviewModel& review() { return m_review; }
    QObject* reviewObject() { return &m_review; }
    QObject* linesObject() { return &m_lines; }
    // The answer is action items: the output shows the list.
    bool shown() const { return m_shown; }

    const QList<ActionItemDraft>& reviewItems() const { return m_reviewItems; }
    QVariantList reviewItemsList() const;
    const ActionItemExportState& exportState() const { return m_exportState; }
    bool isExporting() const { return m_exportState.isExporting(); }
    bool canDismissReview() const { return m_exportState.canDismissReview(); }
    int selectedCount() const;
    // The review popover's presentation: showing always applies; hiding only while no export
    // runs, so neither a click outside nor its close button ends it during an export.
    bool reviewShown() const;
    void setReviewShown(bool shown);

    // Drafts from the shown answer; opens the review with those not yet exported, or says
    // that they all were.
    Q_INVOKABLE void presentActionReview();
    // Exports the selected drafts one after the other and reports; a second call while one
    // runs does nothing.
    QCoro::Task<> exportReviewedActionItems();
    Q_INVOKABLE void exportReviewed();
    Q_INVOKABLE void closeReview() { setReviewShown(false); }

    // The review's edits, by row.
    Q_INVOKABLE void setItemSelected(int row, bool selected);
    Q_INVOKABLE void setItemTitle(int row, const QString& title);
    Q_INVOKABLE void setItemOwner(int row, const QString& owner);
    Q_INVOKABLE void setItemDestination(int row, const QString& destination);
    // Replaces the drafts under review (a later review view edits dates this way too).
    void setReviewItems(QList<ActionItemDraft> items);

    static QVariantList destinations();
    static QVariantMap texts();

Q_SIGNALS:
    void shownChanged();
    void reviewItemsChanged();
    void reviewShownChanged();
    void exportStateChanged();

private:
    void followAnswer();
    void answerChanged();
    void setExportState(ActionItemExportState state);
    QDateTime now() const;

    PanelView& m_view;
    PanelViewModel& m_vm;
    PanelActionItemsEnvironment m_env;
    ActionItemLinesModel m_lines;
    // While the answer streams the list follows it once per frame, not once per chunk, and
    // takes at most this many new lines per frame, so that a burst of text is spread over a
    // few frames instead of stalling one.
    QTimer m_followTimer;
    static constexpr qsizetype linesPerFrame = 12;
    bool m_shown = false;
    QList<ActionItemDraft> m_reviewItems;
    ActionItemExportState m_exportState;
    ActionItemReviewModel m_review;
};

} // namespace quorvane
