#pragma once

#include "composebridge/ComposeSessionMetadata.h"

#include <QDateTime>

namespace quorvane {
namespace mailhost {
class ComposeSession;
}

// What the application is told about a compose window, read from the live session now:
// entries without an address are dropped without leaving gaps, a kind the bridge does not
// know becomes "unknown".
ComposeSessionMetadata composeSessionMetadata(const mailhost::ComposeSession& session, const QDateTime& capturedAt);

} // namespace quorvane
