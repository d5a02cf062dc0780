#pragma once

#include "mailhost/core/ScriptEndpoint.h"

#include <QDateTime>

#include <functional>

namespace quorvane::mailhost {

// What the front viewer shows: whether there is one, and its selected mailbox.
struct ViewerState {
    bool hasViewer = false;
    QString accountId; // empty: no mailbox selected
    QString mailbox;
};

class MailStore;
struct MessageRecord;

// The moment a message was sent, as the scan reports it; one without a Date header counts
// from its arrival.
QDateTime messageSentDate(MailStore* store, const MessageRecord& record);

// The Inbox Reset families: the selected mailbox's scope ("inboxResetScope") and a
// scan of its first messages ("inboxResetScan"). `viewer` is read on the main thread.
void addScanFamilies(ScriptEndpoint& endpoint, std::function<ViewerState()> viewer);

} // namespace quorvane::mailhost
