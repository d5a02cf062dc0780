#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace quorvane {

class Workspace;

// The mail program's version, for the diagnostics report and the model requests' user agent.
namespace MailVersion {

// The version known so far: nothing until the background read has answered, then its
// answer for the rest of the run (an update of the mail program is seen at the next
// launch). Never waits; when no read has started yet, this starts one. Any thread.
std::optional<QString> cached();

// Starts the read, once per run, on the main thread's event loop, where neither the bus
// call nor the version program blocks anything. Any thread.
void readInBackground();

// The workspace that read asks: the mail host's on the session bus unless replaced (tests).
// Only a read that has not started yet sees a replacement.
void setWorkspace(std::shared_ptr<Workspace> workspace);

// Reads it now: what the running mail program says, else what the installed one says; a
// source without a non-empty answer is passed over. The workspace must outlive the read.
QCoro::Task<std::optional<QString>> read(Workspace& workspace);

} // namespace MailVersion

} // namespace quorvane
