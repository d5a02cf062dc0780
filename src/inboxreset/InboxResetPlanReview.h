#pragma once

// The review of a staged plan before anything changes in the mail program: five counts, the
// list of every message that will change with its action (marked when it was proposed
// automatically), cancel and apply. The sheet is a plain function of the values it is given;
// the presenter fills it from the view model while the view model reviews its plan. Main
// thread.

#include "inboxreset/InboxResetPlan.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace quorvane {

class InboxResetViewModel;

struct InboxResetPlanTile {
    QString title;
    qint64 count = 0;
    bool operator==(const InboxResetPlanTile&) const = default;
};

struct InboxResetPlanReviewRow {
    InboxResetMessageLocator id;
    QString symbol;
    QString subject;
    QString sender;
    bool automatic = false;
    QString actionTitle;
    QString tint; // "secondary", "accent", "orange", "red"
    bool operator==(const InboxResetPlanReviewRow&) const = default;
};

struct InboxResetPlanReviewSheet {
    QList<InboxResetPlanTile> tiles; // always five, in the order archive, archive-and-read, read, junk, trash
    QList<InboxResetPlanReviewRow> rows; // the changes (keep never listed), in the plan's order
    QString applyLabel;
    bool applyEnabled = false;
};

InboxResetPlanReviewSheet inboxResetPlanReview(const QList<InboxResetDecision>& decisions,
                                               const InboxResetPlanCounts& counts,
                                               const InboxResetLocatorSet& automaticSelectionIDs, bool isApplyDisabled);

// The sheet's size within the space its window offers: ideally 620 × 520, never below
// 480 × 360 nor above 680 × 590.
QSize inboxResetPlanSheetSize(const QSize& available);

class InboxResetPlanReviewPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool reviewing READ reviewing NOTIFY reviewingChanged)
    // {tiles: [{title, count}], rows: [{symbol, subject, sender, automatic, actionTitle, tint}],
    //  applyLabel, applyEnabled}
    Q_PROPERTY(QVariantMap sheet READ sheet NOTIFY sheetChanged)

public:
    explicit InboxResetPlanReviewPresenter(InboxResetViewModel& model, QObject* parent = nullptr);

    bool reviewing() const;
    QVariantMap sheet() const { return m_sheet; }

    Q_INVOKABLE QSize sheetSize(int availableWidth, int availableHeight) const
    {
        return inboxResetPlanSheetSize(QSize(availableWidth, availableHeight));
    }
    Q_INVOKABLE void cancel();
    // Starts the run when apply is enabled; the view model closes the review itself.
    Q_INVOKABLE void apply();

Q_SIGNALS:
    void reviewingChanged();
    void sheetChanged();

private:
    void refresh();

    QPointer<InboxResetViewModel> m_model;
    QVariantMap m_sheet;
    bool m_applyEnabled = false;
    bool m_builtClosed = false;
};

} // namespace quorvane
