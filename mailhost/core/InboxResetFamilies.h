#pragma once

#include "mailhost/core/ScriptEndpoint.h"

#include <functional>

namespace quorvane::mailhost {

// The Inbox Reset families that act on scanned messages: "inboxResetApply",
// "inboxResetSourceAbsence", "inboxResetReconcile", "inboxResetUndo" and
// "inboxResetReveal". Each re-finds its message by account id, mailbox, library id and
// Message-ID and proves subject, sender and date sent before it changes anything, and
// answers the twelve-field mutation row (or a status word) instead of acting on a guess.
// `showMessage` opens a message in the host's window; it runs on the main thread.
void addInboxResetFamilies(ScriptEndpoint& endpoint, std::function<void(qint64 id)> showMessage);

} // namespace quorvane::mailhost
