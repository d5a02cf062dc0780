/*
 * Reads and sets the desktop's active window through the _NET_ACTIVE_WINDOW property and message
 * of the X root window. ActiveWindow::system() chooses the implementation: the X11 one when Qt
 * runs on X11 and the connection has a screen, otherwise one that knows no window and activates
 * none. The connection is Qt's own, borrowed and not closed here. current() waits for the server's
 * reply, while activate() only sends a request that the window manager acts on later.
 */
#include "platform/activewindow/ActiveWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quorvane {

namespace {

// Waits for one round trip to the server. The 0 lets the server create a missing atom, so
// XCB_ATOM_NONE means that the request itself failed.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

class X11ActiveWindow final : public ActiveWindow {
public:
    X11ActiveWindow(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection)
        , m_root(root)
        , m_activeAtom(internAtom(connection, "_NET_ACTIVE_WINDOW"))
    {
    }

    std::optional<Id> current() override
    {
        if (m_activeAtom == XCB_ATOM_NONE)
            return std::nullopt;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<Id> window;
        // An unset property still gets a reply, with type none, format 0 and no bytes, so all
        // three are checked before four bytes are read.
        if (reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
            const Id value = *static_cast<const quint32*>(xcb_get_property_value(reply));
            if (value != XCB_WINDOW_NONE)
                window = value;
        }
        std::free(reply);
        return window;
    }

    bool activate(Id window) override
    {
        if (m_activeAtom == XCB_ATOM_NONE)
            return false;
        if (window == XCB_WINDOW_NONE)
            return true;
        // A request from a pager-like source (2): window managers honour it without the
        // focus-stealing checks they apply to ordinary programs.
        xcb_client_message_event_t event;
        // Clears data32[2] to data32[4] too, which are sent along but not set below.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_activeAtom;
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root with both substructure masks, since the window manager listens there,
        // not on the target window.
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        // xcb buffers requests; without the flush this one could wait for later traffic. The true
        // below means sent, not that the window became active.
        xcb_flush(m_connection);
        return true;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_activeAtom;
};

class NoActiveWindow final : public ActiveWindow {
public:
    std::optional<Id> current() override { return std::nullopt; }
    bool activate(Id) override { return false; }
};

} // namespace

std::unique_ptr<ActiveWindow> ActiveWindow::system()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::make_unique<NoActiveWindow>();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return std::make_unique<NoActiveWindow>();
    return std::make_unique<X11ActiveWindow>(connection, screens.data->root);
}

} // namespace quorvane
