#pragma once

// Launching the application at login, over the desktop's autostart entry
// (platform/loginitem).

namespace quorvane {

class LoginItem {
public:
    LoginItem() = delete;

    // Turns launching at login on or off and answers whether it is now on, whatever the
    // request did; a failure is logged ("LoginItem: register failed: ...") and not thrown.
    static bool setEnabled(bool enabled);
    static bool isEnabled();
};

} // namespace quorvane
