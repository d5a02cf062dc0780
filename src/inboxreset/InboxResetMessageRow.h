#pragma once

// What one message row of a sender card shows, derived from the message and the view model's
// staging state on every read: the tint and its strengths, the selection badge, the action
// menu and its label, the read dot, the summary lines and the open button. The same action
// symbols and tints serve the plan review.

#include "inboxreset/InboxResetViewModel.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace quorvane {

// The colour of a tint name ("accent", "orange", "red", "green", "blue", "brandPurple",
// "secondary").
// Accent is the palette's highlight, the same wherever a screen says accent.
QColor inboxResetTintColor(const QString& tint);

// The three sparkling stars that mark an automatic proposal.
inline const QString inboxResetAutomaticSymbol = QStringLiteral("sparkles");

struct InboxResetRowMenuItem {
    InboxResetAction action = InboxResetAction::keep;
    QString title;
    QString symbol; // "checkmark" on the staged action of a handled row
    bool operator==(const InboxResetRowMenuItem&) const = default;
};

struct InboxResetMessageRowState {
    bool handled = false;
    bool automatic = false;
    bool reviewedKeep = false;
    InboxResetAction action = InboxResetAction::keep;
    QString tint;                 // a tint name
    double backgroundOpacity = 0; // 0 when not handled: no fill and no bar
    // Selection badge, shown when handled.
    QString badgeLabel;
    QString badgeSymbol;
    QString badgeHelp;
    // Action menu.
    QList<InboxResetRowMenuItem> menu;
    QString menuTitle;   // the wide label
    QString menuSymbol;
    QString actionAccessibilityValue;
    QString menuAccessibilityLabel;
    // Summary.
    QString subject;
    bool unread = false;
    bool flagged = false;
    QString dateText; // relative to now
    QString reason;
    QString accountName; // empty: the line ends after the reason
    // Open in the mail program.
    bool opening = false;    // this row's reveal runs: progress instead of the label
    bool openEnabled = true; // no reveal runs anywhere
    QString openAccessibilityLabel;
};

InboxResetMessageRowState inboxResetMessageRow(const InboxResetMessage& message, const InboxResetViewModel& model,
                                               const QDateTime& now);

// The state as QML reads it, colours resolved; `index` is the message's place in the snapshot.
QVariantMap inboxResetMessageRowForView(const InboxResetMessageRowState& row, qsizetype index);

} // namespace quorvane
