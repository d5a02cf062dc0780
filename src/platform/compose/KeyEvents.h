#pragma once

#include <QtGlobal>

namespace quorvane {

// Synthetic key presses into the mail program: one call is a whole press (down and up)
// of a Qt key with Qt keyboard modifiers. Made off the main thread.
class KeyEvents {
public:
    virtual ~KeyEvents() = default;
    // False when the press could not be made or would not reach the mail program.
    virtual bool post(int qtKey, int qtModifiers) = 0;
};

} // namespace quorvane
