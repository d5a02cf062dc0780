#pragma once

// The receipts of Inbox Reset: the recovery receipt of a plan the journal still holds, the
// receipt of an apply and the same screen once the plan was undone. Which screen shows, its
// badge, title, body, stats, inspection line and outcome sections are plain functions of the
// view model's published state; the presenter follows the view model and hands QML one map.
// Main thread.

#include "inboxreset/InboxResetReceiptPieces.h"
#include "mail/inboxreset/InboxResetRecords.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace quorvane {

class InboxResetViewModel;

// What the receipts read of the view model.
struct InboxResetReceiptInput {
    bool isRecoveryFlow = false;
    std::optional<InboxResetUndoReceipt> recoveryReceipt;
    std::optional<InboxResetApplyResult> applyResult;
    std::optional<InboxResetUndoResult> undoResult;
    QList<InboxResetMessage> messages; // the scanned snapshot
    bool hasUncertainReceipt = false;
    bool hasVerificationPendingReceipt = false;
    bool canVerify = false;
    bool hasUnresolvedReceipt = false;

    static InboxResetReceiptInput of(const InboxResetViewModel& model);
};

struct InboxResetReceiptStat {
    QString label;
    qint64 count = 0;
    bool operator==(const InboxResetReceiptStat&) const = default;
};

struct InboxResetOutcomeSection {
    QString title;
    QString symbol;
    QString tint; // "green", "blue", "orange"
    QList<InboxResetReceiptRow> rows;
    bool operator==(const InboxResetOutcomeSection&) const = default;
};

struct InboxResetReceiptView {
    enum class Kind { recovery, apply, empty };
    Kind kind = Kind::empty;
    bool attention = false;   // the orange circle; the soft brand circle otherwise
    QString symbol;
    QString symbolTint;       // "brand" (the vertical brand gradient) or "orange"
    QString title;
    QStringList body;         // centred lines under the title
    QList<InboxResetReceiptStat> stats; // none: no grid
    bool showsInspection = false;
    QString inspected;        // the inspected-messages line
    QList<InboxResetOutcomeSection> sections;
    bool canRescan = false;
    bool primaryUndo = false;
};

// Whether the apply receipt asks for attention; never once the plan was undone.
bool inboxResetReceiptNeedsAttention(const InboxResetApplyResult& result, bool undone, bool hasUncertainReceipt);
QString inboxResetReceiptTitle(const InboxResetApplyResult& result, bool hasUncertainReceipt);
// The sections of a journal's receipt: confirmed, accepted, then needs verification.
QList<InboxResetOutcomeSection> inboxResetRecoveryDetails(const InboxResetUndoReceipt& receipt);
// The recovery receipt while the recovery flow lasts, else the apply (or undo) receipt, else
// the empty screen.
InboxResetReceiptView inboxResetReceiptView(const InboxResetReceiptInput& input);

class InboxResetReceiptPresenter : public QObject {
    Q_OBJECT
    // {kind: "recovery"|"apply"|"empty", attention, symbol, symbolTint, title, body: [..],
    //  stats: [{label, count}], statsText, showsInspection, inspected, entries: [{type:
    //  "title", title} or {type: "row", subject, identity, detail, symbol, tint, last}], canRescan, primaryUndo}
    Q_PROPERTY(QVariantMap receipt READ receipt NOTIFY changed)

public:
    explicit InboxResetReceiptPresenter(InboxResetViewModel& model, QObject* parent = nullptr);

    QVariantMap receipt() const { return m_receipt; }

Q_SIGNALS:
    void changed();

private:
    void refresh();

    QPointer<InboxResetViewModel> m_model;
    QVariantMap m_receipt;
};

} // namespace quorvane
