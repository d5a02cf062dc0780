#pragma once

#include "mailhost/core/ScriptEndpoint.h"

#include <functional>

namespace quorvane::mailhost {

class RuleStore;

// Written in front of a marker inside a field, followed by "E", "F" or "R", so that no
// field of a framed answer can hold a marker.
QString escapeAnswerField(const QString& text);

// The families that read the selected message and act on one message:
// selectedMessageIdentity, selectedMessageMetadata, hydrateMessage, archiveOriginal,
// unarchiveOriginal, markSelectedAsJunk, spamRule and openMemoryMatch. Every family that
// acts re-finds its message by library id and checks its Message-ID (and, where the
// request names them, its subject and sender) before changing anything, and answers a
// status word instead of acting on a guess. `showMessage` brings a message to the
// user's view; it runs on the main thread.
void addMessageFamilies(ScriptEndpoint& endpoint, std::shared_ptr<RuleStore> rules,
                        std::function<void(qint64 id)> showMessage);

} // namespace quorvane::mailhost
