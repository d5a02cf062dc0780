#pragma once

// System-wide hot keys on X11: passive key grabs on the root window through the Qt
// application's own X connection, and a native event filter that hands grabbed presses to
// the installed handlers on the main thread (where Qt reads its X events).
//
// Without an X11 display (Wayland without XWayland, offscreen, headless) nothing can be
// grabbed: isAvailable() is false and every request answers `unavailable`.

#include "platform/hotkeys/HotkeyBackend.h"

#include <QAbstractNativeEventFilter>

#include <map>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace quorvane {

class X11HotkeyBackend final : public HotkeyBackend, private QAbstractNativeEventFilter {
public:
    // Uses the X connection of the running Qt application, when it runs on X11.
    X11HotkeyBackend();
    ~X11HotkeyBackend() override;

    bool isAvailable() const override;
    Status installHandler(PressHandler handler, Ref* ref) override;
    Status removeHandler(Ref handler) override;
    Status registerHotkey(quint32 key, quint32 modifiers, HotkeyIdentifier identifier, Ref* ref) override;
    Status unregisterHotkey(Ref hotkey) override;

    // The X keysym for a Qt key (letters, digits, space and F1 to F12), or 0.
    static quint32 keysymForKey(quint32 key);
    // The X modifier mask for Qt modifiers (Shift, Ctrl, Alt, Meta), or nothing for others.
    static std::optional<quint16> modifierMaskFor(quint32 modifiers);

private:
    struct Grab {
        std::vector<quint8> keycodes;
        quint16 modifiers = 0;
        HotkeyIdentifier identifier;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void ungrab(const Grab& grab);
    std::vector<quint16> lockVariants() const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    _XCBKeySymbols* m_symbols = nullptr;
    quint16 m_numLockMask = 0;
    bool m_filterInstalled = false;
    Ref m_nextRef = 1;
    std::map<Ref, std::shared_ptr<PressHandler>> m_handlers;
    std::map<Ref, Grab> m_grabs;
};

} // namespace quorvane
