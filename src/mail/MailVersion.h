#pragma once

#include <QString>

#include <optional>

namespace quorvane {

class Workspace;

// The mail program's version, for the diagnostics report and the model requests' user agent.
namespace MailVersion {

// Read once, on first use, through MailBridge's workspace; later calls give the same value,
// so an update of the mail program is seen at the next launch. Absent when unknown.
std::optional<QString> cached();

// Reads it now: what the running mail program says, else what the installed one says; a
// source without a non-empty answer is passed over.
std::optional<QString> read(Workspace& workspace);

} // namespace MailVersion

} // namespace quorvane
