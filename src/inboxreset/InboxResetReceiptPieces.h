#pragma once

// The pieces every receipt shares: the five places of the action bar, the rows of the outcome
// cards with their identity line, and the sender name a row shows.

#include "mail/inboxreset/InboxResetRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace quorvane {

// The name in "Name <address>" (quotes removed), a sender text without "@", else the address,
// else the unknown-sender text.
QString inboxResetDisplaySenderName(const InboxResetMessage& message);

struct InboxResetReceiptRow {
    QString subject;
    QString sender;
    QString account;
    std::optional<QDateTime> dateSent;
    QString detail;

    InboxResetReceiptRow() = default;
    InboxResetReceiptRow(const std::optional<InboxResetMessage>& message, QString detail);
    bool operator==(const InboxResetReceiptRow&) const = default;

    // Sender, account and the sending time (medium date, short time, the user's locale),
    // joined by " · "; empty when none is known.
    QString identityMetadata() const;
};

struct InboxResetReceiptFlags {
    bool canVerify = false;
    bool hasUncertainReceipt = false;
    bool canUndo = false;
    bool canKeepChanges = false;
    bool canRescan = false;
    bool primaryUndo = false;
};

struct InboxResetReceiptAction {
    enum class Kind { verify, undo, keep, finish, rescan };
    Kind kind;
    bool brand = false;     // the brand style; bordered otherwise
    bool returnKey = false; // answers Return
    const char* labelKey = "";
    const char* helpKey = ""; // none when empty
    QString symbol;
    bool operator==(const InboxResetReceiptAction& other) const
    {
        return kind == other.kind && brand == other.brand && returnKey == other.returnKey;
    }
};

// The buttons in their fixed order; an operation that is not possible is left out, never
// disabled.
QList<InboxResetReceiptAction> inboxResetReceiptActions(const InboxResetReceiptFlags& flags);

// The name QML knows a button's operation by ("verify", "undo", "keep", "finish", "rescan").
QString inboxResetReceiptActionName(InboxResetReceiptAction::Kind kind);
std::optional<InboxResetReceiptAction::Kind> inboxResetReceiptActionFromName(const QString& name);

// The rows an outcome card shows: subject, identity line (possibly empty) and detail.
QVariantList inboxResetReceiptRowsForView(const QList<InboxResetReceiptRow>& rows);

} // namespace quorvane
