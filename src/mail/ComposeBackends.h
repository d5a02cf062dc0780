#pragma once

#include "platform/compose/AxApi.h"
#include "platform/compose/KeyEvents.h"
#include "platform/compose/Pasteboard.h"

#include <memory>

namespace quorvane {

// The services the compose-window bridge and the keystrokes work through: the mail
// program's accessibility tree, the clipboard and key presses. The mail host's and the
// desktop clipboard unless replaced (tests install fakes).
struct ComposeBackends {
    std::shared_ptr<AxApi> ax;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<KeyEvents> keys;

    static ComposeBackends shared();
    // Returns the ones replaced; empty members restore the defaults on next use.
    static ComposeBackends setShared(ComposeBackends backends);
};

} // namespace quorvane
