#pragma once

// What one sender card of the results list shows, derived from its group and the view model on
// every read: the header lines, the handled badge with its tint, the sender-wide controls and
// the more-actions menu with their enabling rules. The card's calls are made here too, so the
// QML only names a control.

#include "inboxreset/InboxResetSenderGroups.h"
#include "inboxreset/InboxResetViewModel.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace quorvane {

struct InboxResetSenderCardState {
    bool handled = false;
    QString tint; // a tint name; "secondary" while not handled
    QString fromText;
    bool showsAddressLine = false;
    QString address;
    QString accountName;
    QString countLine;
    // Handled badge.
    QString badgeSymbol;
    QString badgeText; // the main text and its dotted additions, as shown
    QString badgeAccessibilityLabel;
    // Controls.
    QString archiveShownLabel;
    bool showsForget = false;
    bool markReadEnabled = false;
    QString trashShownLabel;
    bool showsTrashAll = false;
    QString trashAllLabel;
};

InboxResetSenderCardState inboxResetSenderCard(const InboxResetSenderGroup& group, const InboxResetViewModel& model);
QVariantMap inboxResetSenderCardForView(const InboxResetSenderCardState& card);

// The controls of a card by the names QML uses.
enum class InboxResetSenderControl { undo, keepAll, archiveShown, forget, markRead, archiveRead, junk, trashShown, trashAll };
std::optional<InboxResetSenderControl> inboxResetSenderControlFromName(const QString& name);
// Calls the view model as the control says.
void runInboxResetSenderControl(InboxResetSenderControl control, const InboxResetSenderGroup& group,
                                InboxResetViewModel& model);

} // namespace quorvane
