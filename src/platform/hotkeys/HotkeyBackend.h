#pragma once

// System-wide hot keys: key combinations that reach this application while another one is
// in front. Registrations and the press handler are separate, as desktops keep them: a
// handler receives every press of a registered hot key with the identifier pair it was
// registered under, and answers whether it handled it.
//
// Keys are Qt keys (Qt::Key_M, Qt::Key_1) and modifiers Qt keyboard modifiers, so the
// portable names apply (Ctrl is the desktop's Control key).

#include <QList>
#include <QString>

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

struct HotkeyIdentifier {
    quint32 signature = 0;
    quint32 id = 0;
    bool operator==(const HotkeyIdentifier&) const = default;
};

class HotkeyBackend {
public:
    using Status = int;
    using Ref = quint64; // 0 is "no reference"

    static constexpr Status ok = 0;
    // A handler's answer for a press that is not its own.
    static constexpr Status eventNotHandled = -9874;
    // Another application holds the combination.
    static constexpr Status hotkeyExists = -9878;
    // The key cannot be expressed on this desktop.
    static constexpr Status hotkeyInvalid = -9879;
    // No desktop session that offers system-wide hot keys (no X11 display).
    static constexpr Status unavailable = -9870;
    // The desktop refused the request for another reason.
    static constexpr Status failed = -9871;

    // Called on the main thread for each press; the identifier is absent when the press
    // could not be attributed.
    using PressHandler = std::function<Status(std::optional<HotkeyIdentifier>)>;

    HotkeyBackend() = default;
    HotkeyBackend(const HotkeyBackend&) = delete;
    HotkeyBackend& operator=(const HotkeyBackend&) = delete;
    virtual ~HotkeyBackend();

    // Whether this session can have system-wide hot keys at all.
    virtual bool isAvailable() const = 0;

    // Every member is called on the main thread. Each answers a status; *ref receives the
    // new reference (it may receive one even with a failing status).
    virtual Status installHandler(PressHandler handler, Ref* ref) = 0;
    virtual Status removeHandler(Ref handler) = 0;
    virtual Status registerHotkey(quint32 key, quint32 modifiers, HotkeyIdentifier identifier, Ref* ref) = 0;
    virtual Status unregisterHotkey(Ref hotkey) = 0;

    // The desktop's hot keys (X11 key grabs), created on first use.
    static std::shared_ptr<HotkeyBackend> shared();
    static void setShared(std::shared_ptr<HotkeyBackend> backend);
};

// Records every call, answers what a test scripts, and lets a test press keys.
class RecordingHotkeyBackend final : public HotkeyBackend {
public:
    struct Registration {
        Ref ref = 0;
        quint32 key = 0;
        quint32 modifiers = 0;
        HotkeyIdentifier identifier;
    };

    bool isAvailable() const override { return true; }
    Status installHandler(PressHandler handler, Ref* ref) override;
    Status removeHandler(Ref handler) override;
    Status registerHotkey(quint32 key, quint32 modifiers, HotkeyIdentifier identifier, Ref* ref) override;
    Status unregisterHotkey(Ref hotkey) override;

    // Scripted failures. A refused key (by key and modifiers) answers `status`, with a
    // reference when `withRef` (which the caller must give back).
    void refuseKey(quint32 key, quint32 modifiers, Status status = hotkeyExists, bool withRef = false);
    void setInstallStatus(Status status, bool withRef = true);
    void setRemoveHandlerStatus(Status status);
    void setUnregisterStatus(Status status);

    // Every call to the backend in order, e.g. "install", "register 77 100663296 103",
    // "unregister 5", "remove 1".
    QList<QString> calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The hot keys registered now and whether a handler is installed.
    QList<Registration> registrations() const;
    bool handlerInstalled() const { return m_handler != nullptr; }

    // Delivers a press to the installed handler; eventNotHandled without one.
    Status press(std::optional<HotkeyIdentifier> identifier);
    // Presses the registered combination, as the desktop would.
    Status press(quint32 key, quint32 modifiers);

private:
    struct Refusal {
        quint32 key;
        quint32 modifiers;
        Status status;
        bool withRef;
    };

    Ref m_nextRef = 1;
    Ref m_handlerRef = 0;
    std::shared_ptr<PressHandler> m_handler;
    QList<Registration> m_registrations;
    QList<Refusal> m_refusals;
    Status m_installStatus = ok;
    bool m_installWithRef = true;
    Status m_removeStatus = ok;
    Status m_unregisterStatus = ok;
    QList<QString> m_calls;
};

} // namespace quorvane
