#pragma once

#include "mailhost/core/ScriptEndpoint.h"

namespace quorvane::mailhost {

// The sent-mail families: every account's sent mailbox ("sentAccounts"), one batch of
// a sent mailbox with escaped fields ("sentBatch") and the sent counts ("sentCounts").
// They answer in the framing and field order of the programs they stand for.
void addHarvestFamilies(ScriptEndpoint& endpoint);

// The field escape of a sent record (marker + E/F/R).
QString escapeSentField(const QString& text);

} // namespace quorvane::mailhost
