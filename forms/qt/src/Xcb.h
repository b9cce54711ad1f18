#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

namespace forms::qt {

// The toolkit's own connection to the X server; null off X11.
inline xcb_connection_t *x11Connection()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The number of the screen the program runs on: the one its display names
// (":0.1" is screen 1), which the toolkit makes its windows on.
inline int defaultScreen(xcb_connection_t *c)
{
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        std::free(host);
    return screen < xcb_setup_roots_length(xcb_get_setup(c)) ? screen : 0;
}

// That screen's root window.
inline xcb_window_t defaultRoot(xcb_connection_t *c)
{
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int screen = defaultScreen(c); screen > 0; --screen)
        xcb_screen_next(&roots);
    return roots.data->root;
}

// An xcb reply, which the caller frees.
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> XcbReply<T> xcbReply(T *value)
{
    return XcbReply<T>(value, &std::free);
}

// The EWMH, ICCCM and Motif atoms the layer uses.
enum class Atom {
    SupportingCheck,     // _NET_SUPPORTING_WM_CHECK
    Supported,           // _NET_SUPPORTED
    RequestFrameExtents, // _NET_REQUEST_FRAME_EXTENTS
    FrameExtents,        // _NET_FRAME_EXTENTS
    ActiveWindow,        // _NET_ACTIVE_WINDOW
    WindowType,          // _NET_WM_WINDOW_TYPE
    State,               // _NET_WM_STATE
    SkipTaskbar,         // _NET_WM_STATE_SKIP_TASKBAR
    SkipPager,           // _NET_WM_STATE_SKIP_PAGER
    NetWmName,           // _NET_WM_NAME
    MotifHints,          // _MOTIF_WM_HINTS
    ClientLeader,        // WM_CLIENT_LEADER
    WmState,             // WM_STATE
};

// One of them, on the toolkit's connection: all are interned at the first
// call, in one round trip.
inline xcb_atom_t atom(xcb_connection_t *c, Atom which)
{
    static const auto atoms = [c] {
        static const char *const names[] = {"_NET_SUPPORTING_WM_CHECK",   "_NET_SUPPORTED",
                                            "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS",
                                            "_NET_ACTIVE_WINDOW",         "_NET_WM_WINDOW_TYPE",
                                            "_NET_WM_STATE",              "_NET_WM_STATE_SKIP_TASKBAR",
                                            "_NET_WM_STATE_SKIP_PAGER",   "_NET_WM_NAME",
                                            "_MOTIF_WM_HINTS",            "WM_CLIENT_LEADER",
                                            "WM_STATE"};
        std::array<xcb_intern_atom_cookie_t, std::size(names)> cookies;
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(c, false, uint16_t(std::strlen(names[i])), names[i]);
        std::array<xcb_atom_t, std::size(names)> values;
        for (std::size_t i = 0; i < std::size(names); ++i) {
            auto reply = xcbReply(xcb_intern_atom_reply(c, cookies[i], nullptr));
            values[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        return values;
    }();
    return atoms[std::size_t(which)];
}

// A window's property, or null if it has none (a round trip).
inline XcbReply<xcb_get_property_reply_t> xcbProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                                                      xcb_atom_t type, uint32_t length)
{
    return xcbReply(xcb_get_property_reply(c, xcb_get_property(c, false, window, name, type, 0, length), nullptr));
}

// Sends an event built from one of xcb's event structures, which are
// shorter than the 32 bytes every event is sent as.
template <typename Event>
xcb_void_cookie_t xcbSendEvent(xcb_connection_t *c, xcb_window_t destination, uint32_t mask, const Event &event)
{
    static_assert(sizeof(Event) <= 32);
    char bytes[32] = {};
    std::memcpy(bytes, &event, sizeof event);
    return xcb_send_event(c, false, destination, mask, bytes);
}

} // namespace forms::qt
