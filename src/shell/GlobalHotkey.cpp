/*
 * Keeps two maps by id in step: the registrations the desktop granted and the action each one
 * runs. One press handler serves all hot keys; it is installed before the first registration and
 * removed once none is left. A press goes from that handler to handlePress, which queues
 * invokeAction on the event loop, where the action is looked up. A registration the desktop will
 * not release keeps its entry, so later calls can retry or reuse it.
 */
#include "shell/GlobalHotkey.h"

#include "foundation/Localization.h"

#include <QPointer>

namespace quorvane {

GlobalHotkey& GlobalHotkey::shared()
{
    static GlobalHotkey* instance = new GlobalHotkey(HotkeyBackend::shared());
    return *instance;
}

GlobalHotkey::GlobalHotkey(std::shared_ptr<HotkeyBackend> backend, NotificationCenter& center, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_center(center)
{
}

GlobalHotkey::~GlobalHotkey()
{
    unregisterAll();
}

bool GlobalHotkey::isAvailable() const
{
    return m_backend->isAvailable();
}

QString GlobalHotkey::unavailableExplanation()
{
    return quorvane::tr("shell.hotkeys.unavailable");
}

quint32 GlobalHotkey::keyCodeForSlot(int slot)
{
    return slot >= 1 && slot <= 9 ? quint32(Qt::Key_0 + slot) : 0;
}

// A nonzero ref with a failing status is a half-made handler, so it is removed again. The handler
// holds a QPointer because the desktop may refuse to remove it, and it could then be called after
// this object is gone.
bool GlobalHotkey::ensureEventHandler()
{
    if (m_eventHandler)
        return true;
    QPointer<GlobalHotkey> self(this);
    HotkeyBackend::Ref ref = 0;
    const HotkeyBackend::Status status = m_backend->installHandler(
        [self](std::optional<HotkeyIdentifier> identifier) {
            return self ? self->handlePress(identifier) : HotkeyBackend::eventNotHandled;
        },
        &ref);
    if (!ref)
        return false;
    if (status != HotkeyBackend::ok) {
        m_backend->removeHandler(ref);
        return false;
    }
    m_eventHandler = ref;
    return true;
}

void GlobalHotkey::removeHandlerWhenIdle()
{
    if (!m_hotKeyRefs.empty() || !m_eventHandler)
        return;
    // A handler the desktop would not remove is kept and tried again next time.
    if (m_backend->removeHandler(*m_eventHandler) == HotkeyBackend::ok)
        m_eventHandler.reset();
}

// For an id already registered the key and modifiers passed in are ignored; to change the keys,
// unregister the id first.
bool GlobalHotkey::registerKey(quint32 id, quint32 keyCode, quint32 modifiers, Action action)
{
    if (m_hotKeyRefs.count(id)) {
        m_actions[id] = std::move(action);
        return true;
    }
    if (!ensureEventHandler())
        return false;
    HotkeyBackend::Ref ref = 0;
    const HotkeyBackend::Status status = m_backend->registerHotkey(keyCode, modifiers, {signature, id}, &ref);
    // The handler may have been installed just for this attempt, so a failure gives it back when
    // no other hot key needs it.
    if (!ref) {
        removeHandlerWhenIdle();
        return false;
    }
    if (status != HotkeyBackend::ok) {
        m_backend->unregisterHotkey(ref);
        removeHandlerWhenIdle();
        return false;
    }
    m_hotKeyRefs[id] = ref;
    m_actions[id] = std::move(action);
    return true;
}

// Leaves the press handler alone; callers follow up with removeHandlerWhenIdle(). An id that is
// not registered counts as released.
bool GlobalHotkey::releaseKey(quint32 id)
{
    const auto it = m_hotKeyRefs.find(id);
    if (it == m_hotKeyRefs.end()) {
        m_actions.erase(id);
        return true;
    }
    const HotkeyBackend::Status status = m_backend->unregisterHotkey(it->second);
    m_actions.erase(id);
    if (status != HotkeyBackend::ok)
        return false; // still registered; a press finds no action and does nothing
    m_hotKeyRefs.erase(it);
    return true;
}

bool GlobalHotkey::unregisterKey(quint32 id)
{
    const bool released = releaseKey(id);
    removeHandlerWhenIdle();
    return released;
}

void GlobalHotkey::registerMyActionSlots(const std::map<int, Action>& bindings)
{
    // The ids are copied first because unregisterKey erases from the map being walked. Slot 3 has
    // id 103; the panel's id 1 is not above the base and stays registered.
    std::vector<quint32> previous;
    for (const auto& [id, ref] : m_hotKeyRefs)
        if (id > myActionIdBase)
            previous.push_back(id);
    for (quint32 id : previous)
        unregisterKey(id);
    m_unavailableMyActionSlots.clear();

    for (const auto& [slot, action] : bindings) {
        if (slot < 1 || slot > 9)
            continue;
        const quint32 id = myActionIdBase + quint32(slot);
        if (m_hotKeyRefs.count(id)) {
            // Its unregistration was refused: the old registration carries the new action.
            m_actions[id] = action;
            continue;
        }
        if (!ensureEventHandler()) {
            m_unavailableMyActionSlots.insert(slot);
            continue;
        }
        HotkeyBackend::Ref ref = 0;
        const HotkeyBackend::Status status =
            m_backend->registerHotkey(keyCodeForSlot(slot), myActionModifiers, {signature, id}, &ref);
        if (ref && status == HotkeyBackend::ok) {
            m_hotKeyRefs[id] = ref;
            m_actions[id] = action;
            continue;
        }
        // As in registerKey, a ref that came with a failing status is given back. The loop goes
        // on, so one refused slot does not cost the others.
        if (ref)
            m_backend->unregisterHotkey(ref);
        removeHandlerWhenIdle();
        m_unavailableMyActionSlots.insert(slot);
    }
    m_center.post(myActionHotkeysChanged);
}

void GlobalHotkey::unregisterAll()
{
    std::vector<quint32> ids;
    for (const auto& [id, ref] : m_hotKeyRefs)
        ids.push_back(id);
    for (quint32 id : ids)
        if (releaseKey(id))
            removeHandlerWhenIdle();
    m_unavailableMyActionSlots.clear();
    removeHandlerWhenIdle();
}

// Only the id is queued, not the action, so a key unregistered between the press and the queued
// call runs nothing, and a rebound one runs its new action.
HotkeyBackend::Status GlobalHotkey::handlePress(std::optional<HotkeyIdentifier> identifier)
{
    if (!identifier || identifier->signature != signature)
        return HotkeyBackend::eventNotHandled;
    // The action runs after the desktop's handler has returned, never inside it.
    QPointer<GlobalHotkey> self(this);
    const quint32 id = identifier->id;
    QMetaObject::invokeMethod(
        this,
        [self, id] {
            if (self)
                self->invokeAction(id);
        },
        Qt::QueuedConnection);
    return HotkeyBackend::ok;
}

void GlobalHotkey::invokeAction(quint32 id)
{
    const auto it = m_actions.find(id);
    if (it == m_actions.end() || !it->second)
        return;
    const Action action = it->second; // the action may rebind or unregister its own id
    action();
}

} // namespace quorvane
