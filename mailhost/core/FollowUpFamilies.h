#pragma once

#include "mailhost/core/ScriptEndpoint.h"

namespace quorvane::mailhost {

// The follow-up metadata families: recent sent messages of the requested accounts
// ("followUpSentMetadata") and recent received messages of their inboxes and archives
// ("followUpReceivedMetadata"), answered in the programs' fields and markers, with every
// field value escaped.
void addFollowUpFamilies(ScriptEndpoint& endpoint);

// A field value escaped as the programs escape it (escape marker + E, F, R or A).
QString escapeFollowUpField(const QString& text);

} // namespace quorvane::mailhost
