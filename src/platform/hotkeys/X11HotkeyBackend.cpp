/*
 * Turns Qt key combinations into X11 key grabs on the root window and routes the resulting key
 * presses to handlers. Registration translates the key and modifiers, grabs every keycode in every
 * lock state, and keeps the grab under a new reference only if the server accepted all of them.
 * The event filter, added with the first handler, looks incoming presses up among those grabs and
 * offers a match to the handlers in turn. A null connection, decided once in the constructor,
 * marks the backend as unavailable.
 */
#include "platform/hotkeys/X11HotkeyBackend.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <mutex>

namespace quorvane {

namespace {

constexpr quint32 keysymNumLock = 0xff7f;
constexpr quint32 keysymF1 = 0xffbe;
// The X server answers a key grab with this error when another client already holds the same key
// and modifiers.
constexpr quint8 errorBadAccess = 10;
// The modifiers a hot key is made of; lock states (Caps Lock, Num Lock) are ignored.
constexpr quint16 comboMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

std::mutex sharedLock;

std::shared_ptr<HotkeyBackend>& sharedSlot()
{
    static std::shared_ptr<HotkeyBackend> slot;
    return slot;
}

// Null without a QGuiApplication or when Qt runs on a platform other than X11. The connection
// belongs to Qt and must not be closed here.
xcb_connection_t* applicationConnection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The modifier bit Num Lock sets on this server (its key may sit on any of Mod1 ... Mod5).
quint16 findNumLockMask(xcb_connection_t* connection, xcb_key_symbols_t* symbols)
{
    // The list is allocated for the caller, ends with XCB_NO_SYMBOL and has to be freed, like the
    // reply below.
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols, keysymNumLock);
    if (!numLock)
        return 0;
    quint16 mask = 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (reply) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // The reply is a flat table of eight rows: Shift, Lock, Control, Mod1 to Mod5. With 4
        // keycodes per row, a Num Lock code at index 17 lies in row 4, so the mask is 1 << 4 = 16,
        // which is Mod2. Unused cells are 0 and cannot match, because the inner loop stops at that
        // value.
        for (int modifier = 0; modifier < 8 && !mask; ++modifier)
            for (int k = 0; k < perModifier && !mask; ++k)
                for (const xcb_keycode_t* n = numLock; *n != XCB_NO_SYMBOL; ++n)
                    if (codes[modifier * perModifier + k] == *n)
                        mask = quint16(1u << modifier);
        std::free(reply);
    }
    std::free(numLock);
    return mask;
}

} // namespace

HotkeyBackend::~HotkeyBackend() = default;

std::shared_ptr<HotkeyBackend> HotkeyBackend::shared()
{
    std::lock_guard lock(sharedLock);
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<X11HotkeyBackend>();
    return slot;
}

void HotkeyBackend::setShared(std::shared_ptr<HotkeyBackend> backend)
{
    std::lock_guard lock(sharedLock);
    sharedSlot() = std::move(backend);
}

X11HotkeyBackend::X11HotkeyBackend()
    : m_connection(applicationConnection())
{
    // A connection that has already failed is treated like a missing one, so later methods need to
    // test only for null.
    if (!m_connection || xcb_connection_has_error(m_connection)) {
        m_connection = nullptr;
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem) {
        m_connection = nullptr;
        return;
    }
    // Key grabs on the first screen's root reach the application whatever window has focus.
    m_root = screens.data->root;
    m_symbols = xcb_key_symbols_alloc(m_connection);
    m_numLockMask = findNumLockMask(m_connection, m_symbols);
}

X11HotkeyBackend::~X11HotkeyBackend()
{
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (m_connection) {
        for (const auto& [ref, grab] : m_grabs)
            ungrab(grab);
        xcb_flush(m_connection);
    }
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
}

bool X11HotkeyBackend::isAvailable() const
{
    return m_connection != nullptr;
}

HotkeyBackend::Status X11HotkeyBackend::installHandler(PressHandler handler, Ref* ref)
{
    *ref = 0;
    if (!m_connection)
        return unavailable;
    // One filter serves all handlers. It stays installed after the last handler is removed, until
    // the destructor takes it out.
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    *ref = m_nextRef++;
    m_handlers.emplace(*ref, std::make_shared<PressHandler>(std::move(handler)));
    return ok;
}

HotkeyBackend::Status X11HotkeyBackend::removeHandler(Ref handler)
{
    return m_handlers.erase(handler) ? ok : failed;
}

// X compares a grab's modifiers exactly, so a grab without lock bits would not fire while Caps
// Lock or Num Lock is on. With Num Lock on 16 and Caps Lock on 2 the variants are 0, 2, 16 and 18;
// without a Num Lock bit they are 0 and 2.
std::vector<quint16> X11HotkeyBackend::lockVariants() const
{
    std::vector<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (m_numLockMask) {
        variants.push_back(m_numLockMask);
        variants.push_back(quint16(m_numLockMask | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

HotkeyBackend::Status X11HotkeyBackend::registerHotkey(quint32 key, quint32 modifiers, HotkeyIdentifier identifier,
                                                       Ref* ref)
{
    *ref = 0;
    if (!m_connection)
        return unavailable;
    const quint32 keysym = keysymForKey(key);
    const std::optional<quint16> mask = modifierMaskFor(modifiers);
    // A mask of 0 is valid and means a key without modifiers; only an empty optional is refused.
    if (!keysym || !mask)
        return hotkeyInvalid;

    Grab grab;
    grab.modifiers = *mask;
    grab.identifier = identifier;
    // Several physical keys can produce one symbol, so each of their keycodes is grabbed.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym)) {
        for (const xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c)
            grab.keycodes.push_back(*c);
        std::free(codes);
    }
    if (grab.keycodes.empty())
        return hotkeyInvalid; // no key of this keyboard makes the symbol

    std::vector<xcb_void_cookie_t> cookies;
    // All grabs are sent before any answer is awaited. Ctrl+M on one keycode, with Num Lock on 16,
    // asks for masks 4, 6, 20 and 22. The 0 argument (owner_events) makes the server report
    // presses relative to the root window, which nativeEventFilter() relies on.
    for (quint8 keycode : grab.keycodes)
        for (quint16 variant : lockVariants())
            cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root, quint16(*mask | variant), keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    Status status = ok;
    // The loop goes on after a failure so that each error is collected and freed; the first one
    // decides the status.
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            if (status == ok)
                status = error->error_code == errorBadAccess ? hotkeyExists : failed;
            std::free(error);
        }
    }
    if (status != ok) {
        // Half a grab would swallow the key in some lock states only.
        ungrab(grab);
        xcb_flush(m_connection);
        return status;
    }
    *ref = m_nextRef++;
    m_grabs.emplace(*ref, std::move(grab));
    return ok;
}

HotkeyBackend::Status X11HotkeyBackend::unregisterHotkey(Ref hotkey)
{
    const auto it = m_grabs.find(hotkey);
    if (it == m_grabs.end())
        return failed;
    ungrab(it->second);
    // xcb buffers requests, so without the flush the key could stay grabbed until something else
    // is sent.
    xcb_flush(m_connection);
    m_grabs.erase(it);
    return ok;
}

void X11HotkeyBackend::ungrab(const Grab& grab)
{
    // Releases only this client's grabs; another client's grab of the same keys stays.
    for (quint8 keycode : grab.keycodes)
        for (quint16 variant : lockVariants())
            xcb_ungrab_key(m_connection, keycode, m_root, quint16(grab.modifiers | variant));
}

// Returning true stops Qt from processing the event further; false lets it continue as usual.
bool X11HotkeyBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent by a client, so it is dropped before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (press->event != m_root)
        return false;
    // Removes lock and button bits so the state can equal a stored mask: Ctrl with Num Lock on
    // Mod2 arrives as 20, and 20 & 77 is 4.
    const quint16 state = press->state & comboMask;
    std::optional<HotkeyIdentifier> identifier;
    for (const auto& [ref, grab] : m_grabs) {
        if (grab.modifiers != state)
            continue;
        for (quint8 keycode : grab.keycodes)
            if (keycode == press->detail)
                identifier = grab.identifier;
        if (identifier)
            break;
    }
    if (!identifier)
        return false;
    // Copies, so that a handler may remove handlers while the press is delivered.
    std::vector<std::shared_ptr<PressHandler>> handlers;
    // The map is ordered by reference, so handlers are asked in the order they were installed
    // until one answers ok. One removed during delivery may still get this press.
    for (const auto& [ref, handler] : m_handlers)
        handlers.push_back(handler);
    for (const auto& handler : handlers)
        if ((*handler)(identifier) == ok)
            return true;
    return false;
}

// Letters and digits have their ASCII codes as keysyms: Qt::Key_M (77) becomes 'm' (109). Function
// keys are consecutive, so F5 is 0xffbe + 4 = 0xffc2.
quint32 X11HotkeyBackend::keysymForKey(quint32 key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 'a'; // the symbol of the unshifted key
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space)
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return keysymF1 + (key - Qt::Key_F1);
    return 0;
}

std::optional<quint16> X11HotkeyBackend::modifierMaskFor(quint32 modifiers)
{
    const quint32 known = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // One unsupported modifier, such as the keypad flag, rejects the whole combination; dropping
    // it would grab a different one. Ctrl+Shift gives 4 | 1 = 5.
    if (modifiers & ~known)
        return std::nullopt;
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace quorvane
