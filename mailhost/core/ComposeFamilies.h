#pragma once

#include "mailhost/core/ScriptEndpoint.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace quorvane::mailhost {

// What the reply and draft families do with compose windows. Every call runs on the main
// thread (windows live there). A window is named by an opaque handle.
struct ComposeWindowAccess {
    // The open (unsent, unclosed) compose windows: handle and subject.
    std::function<QList<std::pair<quintptr, QString>>()> openWindows;
    // Opens a reply to the message; false when it cannot. Without `activate` the window
    // opens behind the user's work.
    std::function<bool(qint64 id, bool replyAll, bool activate)> openReply;
    // Brings the window to the front and activates the host.
    std::function<void(quintptr window)> bringToFront;
    // Closes the window without saving.
    std::function<void(quintptr window)> discard;
    std::function<void(const QStringList& to, const QString& subject, const QString& body)> openNewMessage;
};

// The families that open, reuse and close reply windows and open new messages:
// verifyPrewarmedReply, replyToSelection, replyByMessageId, countReplyWindows,
// closePrewarmedReply and newDraft. Subjects compare ignoring case, as the programs'
// text comparisons do.
void addComposeFamilies(ScriptEndpoint& endpoint, ComposeWindowAccess access);

} // namespace quorvane::mailhost
