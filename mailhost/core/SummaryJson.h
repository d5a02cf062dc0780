#pragma once

// The JSON text of message summaries, as the control interface answers them, written
// straight from the records: a long listing builds no document tree first.

#include "mailhost/core/MessageRecord.h"

#include <QList>

#include <string>

namespace quorvane::mailhost {

// One summary object: keys sorted, compact, text as UTF-8 with only what JSON requires
// escaped (the form nlohmann's dump gives).
void appendSummaryJson(std::string& out, const MessageRecord& record);
// An array of them.
std::string summariesJson(const QList<MessageRecord>& records);

} // namespace quorvane::mailhost
