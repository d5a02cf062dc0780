/*
 * Turns presses given as key codes and flag bits into Qt keys and posts them through the shared
 * compose backends. Posting always goes through hostKey, so a code without a mapping never reaches
 * the backend. Posting does not bring the mail program forward: when the keys must land there,
 * waitForMailFrontmost has to succeed first.
 */
#include "mail/Keystroke.h"

#include "foundation/Clock.h"
#include "mail/ComposeBackends.h"

#include <Qt>

namespace quorvane::Keystroke {

std::optional<HostKey> hostKey(quint16 code, quint64 flags)
{
    int key = 0;
    switch (code) {
    case keyA: key = Qt::Key_A; break;
    case keyC: key = Qt::Key_C; break;
    case keyV: key = Qt::Key_V; break;
    case rightArrow: key = Qt::Key_Right; break;
    case downArrow: key = Qt::Key_Down; break;
    case upArrow: key = Qt::Key_Up; break;
    default: return std::nullopt;
    }
    const bool cmd = (flags & command) != 0;
    const bool shifted = (flags & shift) != 0;
    int modifiers = (cmd ? int(Qt::ControlModifier) : 0) | (shifted ? int(Qt::ShiftModifier) : 0);
    if (cmd && code == upArrow)
        return HostKey{Qt::Key_Home, modifiers};
    // Ctrl is dropped because Ctrl+End would go to the end of the whole text. Code 124 with flags
    // 0x120000 gives End with Shift alone.
    if (cmd && code == rightArrow)
        return HostKey{Qt::Key_End, modifiers & ~int(Qt::ControlModifier)};
    return HostKey{key, modifiers};
}

bool postKey(quint16 code, quint64 flags)
{
    const auto key = hostKey(code, flags);
    if (!key)
        return false;
    return ComposeBackends::shared().keys->post(key->key, key->modifiers);
}

bool postCmdA() { return postKey(keyA, command); }
bool postCmdC() { return postKey(keyC, command); }
bool postCmdV() { return postKey(keyV, command); }
bool postCommandUpArrow() { return postKey(upArrow, command); }

bool waitForMailFrontmost(double timeout)
{
    using namespace std::chrono;
    AxApi& ax = *ComposeBackends::shared().ax;
    ax.activateMail();
    Clock& clock = defaultClock();
    const auto deadline = clock.elapsed() + duration_cast<nanoseconds>(duration<double>(timeout));
    while (true) {
        // The deadline is tested before the window, so a timeout of 0 fails even with mail already
        // in front, though activateMail has been called by then.
        if (clock.elapsed() >= deadline)
            return false;
        if (ax.mailIsFrontmost()) {
            defaultSleeper().sleep(milliseconds(120));
            return true;
        }
        defaultSleeper().sleep(milliseconds(50));
    }
}

} // namespace quorvane::Keystroke
