#pragma once

// Tests only: the inner points of writeFileAtomically(), for a crash test that stops a
// process at each of them. Production never installs an observer.

#include <functional>

namespace quorvane {

// The temporary file is written and flushed; it has replaced the target; the folder is
// flushed (durable writes only).
enum class AtomicWriteStep { temporaryFlushed, renamed, folderFlushed };

// Called on the writing thread at each step of every atomic write of this process; an
// empty function removes the observer. Install it before any write starts.
void setAtomicWriteStepObserver(std::function<void(AtomicWriteStep)> observer);

} // namespace quorvane
