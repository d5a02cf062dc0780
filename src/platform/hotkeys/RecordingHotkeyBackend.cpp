/*
 * Keeps one press handler and a list of hot keys in memory, and logs each request before deciding
 * its answer, so refused requests are logged too. Handlers and hot keys draw references from one
 * counter, so a number in the log belongs to one or the other. Failures scripted beforehand change
 * the answers, and a simulated press goes through the stored registrations to the stored handler.
 */
#include "platform/hotkeys/HotkeyBackend.h"

namespace quorvane {

HotkeyBackend::Status RecordingHotkeyBackend::installHandler(PressHandler handler, Ref* ref)
{
    m_calls.append(QStringLiteral("install"));
    const Ref given = m_installWithRef ? m_nextRef++ : 0;
    *ref = given;
    // A failing install may still give out a reference, but the handler is stored only with an ok
    // status and a nonzero reference. Otherwise an earlier handler stays in place.
    if (m_installStatus == ok && given) {
        m_handler = std::make_shared<PressHandler>(std::move(handler));
        m_handlerRef = given;
    }
    return m_installStatus;
}

HotkeyBackend::Status RecordingHotkeyBackend::removeHandler(Ref handler)
{
    m_calls.append(QStringLiteral("remove %1").arg(handler));
    // A scripted failure leaves the handler installed, so presses still reach it.
    if (m_removeStatus != ok)
        return m_removeStatus;
    if (handler == m_handlerRef) {
        m_handler.reset();
        m_handlerRef = 0;
    }
    return ok;
}

HotkeyBackend::Status RecordingHotkeyBackend::registerHotkey(quint32 key, quint32 modifiers,
                                                             HotkeyIdentifier identifier, Ref* ref)
{
    m_calls.append(QStringLiteral("register %1 %2 %3").arg(key).arg(modifiers).arg(identifier.id));
    // The first matching refusal decides, so a second refuseKey() for the same combination has no
    // effect.
    for (const Refusal& refusal : m_refusals) {
        if (refusal.key == key && refusal.modifiers == modifiers) {
            *ref = 0;
            // A refusal with a reference also adds a registration, which stays in registrations()
            // until the caller unregisters that reference.
            if (refusal.withRef) {
                *ref = m_nextRef++;
                m_registrations.append({*ref, key, modifiers, identifier});
            }
            return refusal.status;
        }
    }
    *ref = m_nextRef++;
    m_registrations.append({*ref, key, modifiers, identifier});
    return ok;
}

HotkeyBackend::Status RecordingHotkeyBackend::unregisterHotkey(Ref hotkey)
{
    m_calls.append(QStringLiteral("unregister %1").arg(hotkey));
    if (m_unregisterStatus != ok)
        return m_unregisterStatus;
    m_registrations.removeIf([hotkey](const Registration& r) { return r.ref == hotkey; });
    return ok;
}

void RecordingHotkeyBackend::refuseKey(quint32 key, quint32 modifiers, Status status, bool withRef)
{
    m_refusals.append({key, modifiers, status, withRef});
}

void RecordingHotkeyBackend::setInstallStatus(Status status, bool withRef)
{
    m_installStatus = status;
    m_installWithRef = withRef;
}

void RecordingHotkeyBackend::setRemoveHandlerStatus(Status status)
{
    m_removeStatus = status;
}

void RecordingHotkeyBackend::setUnregisterStatus(Status status)
{
    m_unregisterStatus = status;
}

QList<RecordingHotkeyBackend::Registration> RecordingHotkeyBackend::registrations() const
{
    return m_registrations;
}

HotkeyBackend::Status RecordingHotkeyBackend::press(std::optional<HotkeyIdentifier> identifier)
{
    // A copy, so that a handler that removes itself stays alive until it returns.
    const std::shared_ptr<PressHandler> handler = m_handler;
    return handler ? (*handler)(identifier) : eventNotHandled;
}

HotkeyBackend::Status RecordingHotkeyBackend::press(quint32 key, quint32 modifiers)
{
    // Both values must match exactly; when a combination is registered twice, the older
    // registration gets the press.
    for (const Registration& r : m_registrations)
        if (r.key == key && r.modifiers == modifiers)
            return press(r.identifier);
    return eventNotHandled;
}

} // namespace quorvane
