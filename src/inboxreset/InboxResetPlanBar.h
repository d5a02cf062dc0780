#pragma once

// The strip at the foot of the results: how many changes are staged, broken down by kind, how
// many messages were reviewed and kept, and the button that opens the review of the plan.
// The texts are plain functions of the counts; the presenter follows the view model and is the
// only object the bar's QML reads. Main thread.

#include "inboxreset/InboxResetPlan.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace quorvane {

class InboxResetViewModel;

struct InboxResetPlanBarTexts {
    QString title;
    QString detail;   // empty when there is nothing to detail
    bool showsDetail = false;
    QString reviewLabel;
    bool reviewEnabled = false;
    bool operator==(const InboxResetPlanBarTexts&) const = default;
};

QString inboxResetPlanBarTitle(const InboxResetPlanCounts& counts, qint64 keepCount);
QString inboxResetPlanBarDetail(const InboxResetPlanCounts& counts, qint64 keepCount);
// `opening`: a message is being shown in the mail program, which the review must not overlap.
InboxResetPlanBarTexts inboxResetPlanBar(const InboxResetPlanCounts& counts, qint64 keepCount, bool opening);

class InboxResetPlanBarPresenter : public QObject {
    Q_OBJECT
    // {title, detail, showsDetail, reviewLabel, reviewEnabled, reviewHelp, reviewing}
    Q_PROPERTY(QVariantMap bar READ bar NOTIFY changed)

public:
    explicit InboxResetPlanBarPresenter(InboxResetViewModel& model, QObject* parent = nullptr);

    QVariantMap bar() const { return m_bar; }
    const InboxResetPlanBarTexts& texts() const { return m_texts; }

    // Opens the review while the plan can be applied; otherwise does nothing.
    Q_INVOKABLE void review();

Q_SIGNALS:
    void changed();

private:
    void refresh();

    QPointer<InboxResetViewModel> m_model;
    InboxResetPlanBarTexts m_texts;
    QVariantMap m_bar;
};

} // namespace quorvane
