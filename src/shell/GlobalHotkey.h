#pragma once

// System-wide hot keys by numeric id: Ctrl+Shift+M toggles the floating panel (id 1) and
// Ctrl+Alt+1 ... Ctrl+Alt+9 run the My Actions bound to slots 1 to 9 (ids 101 ... 109).
// Presses are handed to the bound action on the main thread, after the desktop's press
// handler has returned. Main thread only.
//
// Where the session has no system-wide hot keys (no X11 display) every registration fails
// and isAvailable() is false; unavailableExplanation() says so to the user.

#include "foundation/NotificationCenter.h"
#include "platform/hotkeys/HotkeyBackend.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace quorvane {

class GlobalHotkey : public QObject {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    // "QVRN", first character in the most significant byte.
    static constexpr quint32 signature = (quint32('Q') << 24) | (quint32('V') << 16) | (quint32('R') << 8) | 'N';
    static constexpr quint32 panelHotkeyId = 1;
    static constexpr quint32 panelKey = Qt::Key_M;
    static constexpr quint32 panelModifiers = Qt::ControlModifier | Qt::ShiftModifier;
    static constexpr quint32 myActionModifiers = Qt::ControlModifier | Qt::AltModifier;
    // Ids above this belong to My Action slots: slot n has id 100 + n.
    static constexpr quint32 myActionIdBase = 100;

    // Posted on the default notification centre (no object) after every
    // registerMyActionSlots().
    static inline const QString myActionHotkeysChanged = QStringLiteral("myActionHotkeysChanged");

    // The application's hot keys over the desktop's, created on first use, never released.
    static GlobalHotkey& shared();

    explicit GlobalHotkey(std::shared_ptr<HotkeyBackend> backend,
                          NotificationCenter& center = NotificationCenter::defaultCenter(), QObject* parent = nullptr);
    // Releases whatever is still registered.
    ~GlobalHotkey() override;

    // Registers the hot key and binds the action; an id already registered only gets the
    // new action. False when the desktop refused it.
    bool registerKey(quint32 id, quint32 keyCode, quint32 modifiers, Action action);
    // Removes the hot key and its action; false only when the desktop refused to let it go
    // (it then stays registered, without an action).
    bool unregisterKey(quint32 id);
    // Replaces every My Action hot key with one per slot 1 ... 9 of the map (other slots are
    // skipped); slots that could not be registered are listed in unavailableMyActionSlots().
    void registerMyActionSlots(const std::map<int, Action>& bindings);
    // Removes every hot key, the panel's included.
    void unregisterAll();

    std::set<int> unavailableMyActionSlots() const { return m_unavailableMyActionSlots; }

    // Whether this session has system-wide hot keys at all, and the plain words that say it
    // has not.
    bool isAvailable() const;
    static QString unavailableExplanation();

    // The key of slot n's digit (Qt::Key_1 ... Qt::Key_9); 0 outside 1 ... 9.
    static quint32 keyCodeForSlot(int slot);

private:
    bool ensureEventHandler();
    void removeHandlerWhenIdle();
    // Step one of unregistering: asks the desktop and drops the action; false when refused.
    bool releaseKey(quint32 id);
    HotkeyBackend::Status handlePress(std::optional<HotkeyIdentifier> identifier);
    void invokeAction(quint32 id);

    std::shared_ptr<HotkeyBackend> m_backend;
    NotificationCenter& m_center;
    std::map<quint32, HotkeyBackend::Ref> m_hotKeyRefs;
    std::optional<HotkeyBackend::Ref> m_eventHandler;
    std::map<quint32, Action> m_actions;
    std::set<int> m_unavailableMyActionSlots;
};

} // namespace quorvane
