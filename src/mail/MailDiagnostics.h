#pragma once

// Two programs the application's commands send to the mail program: the harmless probe that
// tells whether it may be automated, and the diagnostics report. The report says whether the
// mail host runs, counts its windows, open compose windows and selected messages, and lists
// the windows its accessibility interface offers (where replies are read and written) with
// their text areas. It names each window's title only by its length: titles are subjects,
// and the report is meant to be pasted into a support request.

#include "mail/MailBridge.h"

namespace quorvane {

MailScript mailAccessProbeScript();
MailScript mailDiagnosticsScript();

} // namespace quorvane
