#pragma once

#include <QObject>

namespace quorvane::mailhost {

class WindowRegistry;

// Synthetic key presses delivered to the focused widget of the host's active
// window, as a keyboard would deliver them (shortcut override, press, release).
// Keys and modifiers are Qt's (Qt::Key, Qt::KeyboardModifiers): Ctrl+A selects all,
// Ctrl+C copies and Ctrl+V pastes through the system clipboard, Ctrl+Home moves to
// the top, Shift with arrows, End and Ctrl+Right extends the selection.
class KeyInjector : public QObject {
    Q_OBJECT
public:
    explicit KeyInjector(WindowRegistry* windows, QObject* parent = nullptr);
    // False when no host window is frontmost: the press would not reach the host.
    bool post(int key, int modifiers);

private:
    WindowRegistry* m_windows;
};

} // namespace quorvane::mailhost
