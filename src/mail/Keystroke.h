#pragma once

#include <QtGlobal>

#include <optional>

namespace quorvane::Keystroke {

// Key positions as the callers name them, whatever the keyboard layout.
enum KeyCode : quint16 {
    keyA = 0,
    keyC = 8,
    keyV = 9,
    rightArrow = 124,
    downArrow = 125,
    upArrow = 126,
};

// Modifier masks; "command" is the primary shortcut modifier (Ctrl here).
inline constexpr quint64 noModifiers = 0;
inline constexpr quint64 command = 0x100000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 shiftCommand = 0x120000;

// The mail host's key for a press: Qt key and Qt modifiers. Command becomes Ctrl, except
// where the host binds the motion to another key: Command-Up is Ctrl+Home (top of the
// text) and Shift-Command-Right is Shift+End (extend to the line end). None for a code
// the host has no key for.
struct HostKey {
    int key = 0;
    int modifiers = 0;
    bool operator==(const HostKey&) const = default;
};
std::optional<HostKey> hostKey(quint16 code, quint64 flags);

// One press (down and up) into the frontmost application; false when it could not be
// made or posted.
bool postKey(quint16 code, quint64 flags);
bool postCmdA();
bool postCmdC();
bool postCmdV();
bool postCommandUpArrow();

// Brings the mail program forward and waits, polling every 0.05 s, until it is frontmost
// (then settles 0.12 s) or the timeout ends (false; 0 or less answers false at once).
bool waitForMailFrontmost(double timeout);

} // namespace quorvane::Keystroke
