#pragma once

// What an insertion asks of the floating panel's window: step aside while the mail program
// brings its reply window to the front, and come back afterwards. The panel installs it on
// its model; without one nothing is hidden. Main thread.

namespace quorvane {

class PanelWindowHook {
public:
    virtual ~PanelWindowHook() = default;
    virtual void hideForInsertion() = 0;
    virtual void showAfterInsertion() = 0;
};

} // namespace quorvane
