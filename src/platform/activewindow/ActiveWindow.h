#pragma once

// The window that has the keyboard, as the desktop's window manager names it, and giving the
// keyboard back to it. A window that takes typing must be activated on X11, so a panel that
// opens over another program's window remembers that window and hands activation back when
// it hides. Main thread; both calls are single round trips to the local display server.

#include <QList>

#include <cstdint>
#include <memory>
#include <optional>

namespace quorvane {

class ActiveWindow {
public:
    using Id = std::uint32_t;

    virtual ~ActiveWindow() = default;
    // The active window; nothing when none is known (or without an X11 display).
    virtual std::optional<Id> current() = 0;
    // Asks the window manager to activate the window; a window that has gone is ignored.
    // False when there is no window manager to ask (no X11 display).
    virtual bool activate(Id window) = 0;

    // The desktop's (X11's _NET_ACTIVE_WINDOW); does nothing without an X11 display.
    static std::unique_ptr<ActiveWindow> system();
};

// Scripted for tests: `active` is what current() answers; activate() is recorded and
// makes that window the active one.
class RecordingActiveWindow final : public ActiveWindow {
public:
    std::optional<Id> current() override { return active; }
    bool activate(Id window) override
    {
        activated.append(window);
        active = window;
        return true;
    }

    std::optional<Id> active;
    QList<Id> activated;
};

} // namespace quorvane
