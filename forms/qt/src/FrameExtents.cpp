#include "FrameExtents.h"
#include "X11.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

namespace {

// A window manager answers at once; this bound only keeps one that never
// does from freezing the program. It is generous: on a busy machine the
// window manager may be long in being scheduled, and it would be as long in
// mapping the window, so waiting for it shows nothing later than not.
// (One that leaves a request unanswered is not asked again in the run.)
constexpr std::chrono::milliseconds answerBound(10000);

// A connection of our own, to wait for the window manager's answer without
// taking events from the toolkit's.
xcb_connection_t *ownConnection()
{
    static const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    return connection && !xcb_connection_has_error(connection.get()) ? connection.get() : nullptr;
}

struct Atoms {
    xcb_atom_t supportingCheck, supported, request, extents;
    // What a stand-in window copies from the window it stands in for.
    xcb_atom_t windowType, motifHints, name, clientLeader;
};

// Interned once, all requests sent before any reply is awaited: one round
// trip to the server at the first showing rather than one an atom.
const Atoms &atoms(xcb_connection_t *c)
{
    static const Atoms known = [c] {
        const char *names[] = {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS",
                               "_NET_FRAME_EXTENTS", "_NET_WM_WINDOW_TYPE", "_MOTIF_WM_HINTS", "_NET_WM_NAME",
                               "WM_CLIENT_LEADER"};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(c, false, std::strlen(names[i]), names[i]);
        xcb_atom_t values[std::size(names)];
        for (std::size_t i = 0; i < std::size(names); ++i) {
            auto r = xcbReply(xcb_intern_atom_reply(c, cookies[i], nullptr));
            values[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        return Atoms{values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]};
    }();
    return known;
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    // With one screen, as nearly always, there is one root to be on.
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screens.rem == 1)
        return screens.data->root;
    auto tree = xcbReply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    return tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
}

XcbReply<xcb_get_property_reply_t> property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                                         xcb_atom_t type, uint32_t length)
{
    return xcbReply(xcb_get_property_reply(c, xcb_get_property(c, false, window, name, type, 0, length), nullptr));
}

xcb_window_t windowProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name)
{
    auto value = property(c, window, name, XCB_ATOM_WINDOW, 1);
    if (!value || xcb_get_property_value_length(value.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<xcb_window_t *>(xcb_get_property_value(value.get()));
}

enum class Manager {
    None,
    Answers,           // says a window's frame before it maps
    ReportsWhenFramed, // only once it frames the window
    DoesNotAnswer,
};

// EWMH: a running window manager names a check window on the root, which
// names itself; one left behind by a window manager that has gone does not.
Manager windowManager(xcb_connection_t *c, xcb_window_t root, const Atoms &a)
{
    // Both of the root's asked for at once.
    const auto supportedCookie = xcb_get_property(c, false, root, a.supported, XCB_ATOM_ATOM, 0, 4096);
    const xcb_window_t check = windowProperty(c, root, a.supportingCheck);
    auto supported = xcbReply(xcb_get_property_reply(c, supportedCookie, nullptr));
    if (check == XCB_WINDOW_NONE || windowProperty(c, check, a.supportingCheck) != check)
        return Manager::None;
    if (supported) {
        const auto *begin = static_cast<const xcb_atom_t *>(xcb_get_property_value(supported.get()));
        const auto *end = begin + xcb_get_property_value_length(supported.get()) / sizeof(xcb_atom_t);
        bool reports = false;
        for (const auto *it = begin; it != end; ++it) {
            if (*it == a.request)
                return Manager::Answers;
            reports = reports || *it == a.extents;
        }
        if (reports)
            return Manager::ReportsWhenFramed;
    }
    return Manager::DoesNotAnswer;
}

// In the toolkit's pixels, which may be scaled from the display's.
std::optional<QMargins> extentsOf(xcb_connection_t *c, xcb_window_t window, qreal ratio, const Atoms &a)
{
    auto value = property(c, window, a.extents, XCB_ATOM_CARDINAL, 4);
    if (!value || xcb_get_property_value_length(value.get()) < 16)
        return std::nullopt;
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(value.get()));
    // left, right, top, bottom
    const auto scaled = [ratio](uint32_t pixels) { return qRound(pixels / ratio); };
    return QMargins(scaled(v[0]), scaled(v[2]), scaled(v[1]), scaled(v[3]));
}

std::optional<QMargins> extentsOf(xcb_connection_t *c, QWindow *w, const Atoms &a)
{
    return extentsOf(c, xcb_window_t(w->winId()), w->devicePixelRatio(), a);
}

// Windows whose frame is being watched, and what to call when it changes.
std::map<xcb_window_t, std::function<void()>> &watchers()
{
    static std::map<xcb_window_t, std::function<void()>> all;
    return all;
}

bool isNewExtents(xcb_generic_event_t *event, xcb_window_t window, xcb_atom_t extents);

// Tells a watcher of the event's window, if any, that its frame changed.
void dispatch(xcb_generic_event_t *event, xcb_atom_t extents)
{
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return;
    const auto window = reinterpret_cast<xcb_property_notify_event_t *>(event)->window;
    const auto watcher = watchers().find(window);
    if (watcher != watchers().end() && isNewExtents(event, window, extents)) {
        const auto changed = watcher->second;
        changed();
    }
}

void dispatchPending(xcb_connection_t *c, xcb_atom_t extents)
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
        dispatch(event, extents);
        std::free(event);
    }
}

bool isNewExtents(xcb_generic_event_t *event, xcb_window_t window, xcb_atom_t extents)
{
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
    return notify->window == window && notify->atom == extents && notify->state == XCB_PROPERTY_NEW_VALUE;
}

// Waits for the window manager to set the window's extents anew.
bool waitForExtents(xcb_connection_t *c, xcb_window_t window, xcb_atom_t extents)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + answerBound;
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            const bool answered = isNewExtents(event, window, extents);
            if (!answered)
                dispatch(event, extents);
            std::free(event);
            if (answered)
                return true;
        }
        if (xcb_connection_has_error(c))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&readable, 1, int(left.count()));
    }
}

}

namespace FrameExtents {

Estimate request(QWindow *window)
{
    if (!window)
        return {Answer::NoWindowManager, {}};
    xcb_connection_t *toolkit = x11Connection();
    if (!toolkit) {
        // Not on X11: the platform's own word (offscreen draws a frame of
        // its own; on Wayland the compositor places the window anyway).
        const QMargins margins = window->frameMargins();
        return {margins.isNull() ? Answer::NoWindowManager : Answer::Estimated, margins};
    }
    // Whether there is a window manager to ask is a question for the
    // toolkit's connection: with none, no connection of our own is opened.
    // (Atoms are the server's, the same on every connection.)
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(toolkit, id);
    const Atoms &a = atoms(toolkit);
    switch (windowManager(toolkit, root, a)) {
    case Manager::None:
        return {Answer::NoWindowManager, {}};
    case Manager::ReportsWhenFramed:
        return {Answer::NotAnswered, {}, true};
    case Manager::DoesNotAnswer:
        return {Answer::NotAnswered, {}};
    case Manager::Answers:
        break;
    }
    static bool unanswered = false;
    xcb_connection_t *c = unanswered ? nullptr : ownConnection();
    if (!c)
        return {Answer::NotAnswered, {}};
    // The window and its type, decorations and transient owner were sent on
    // the toolkit's connection; the replies above came after the server took
    // them, so the window manager sees them before our request.
    // Listen for the answer on our connection only, for as long as we wait.
    const uint32_t listen = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &listen);
    // What is there is the frame of an earlier showing: wait for a fresh one.
    xcb_delete_property(c, id, a.extents);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = a.request;
    xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
    const bool answered = waitForExtents(c, id, a.extents);
    unanswered = !answered;
    const uint32_t quiet = watchers().count(id) ? listen : 0;
    xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &quiet);
    const std::optional<QMargins> margins = answered ? extentsOf(c, window, a) : std::nullopt;
    dispatchPending(c, a.extents);
    if (!margins)
        return {Answer::NotAnswered, {}};
    return {Answer::Estimated, *margins};
}

std::optional<QMargins> askStandIn(QWindow *window)
{
    // A window manager that left a stand-in unframed is not asked again:
    // each would cost the whole wait.
    static bool unanswered = false;
    xcb_connection_t *toolkit = x11Connection();
    xcb_connection_t *c = toolkit && window && !unanswered ? ownConnection() : nullptr;
    if (!c)
        return std::nullopt;
    const Atoms &a = atoms(toolkit);
    const auto real = xcb_window_t(window->winId());
    // What the frame depends on: the window's type, its decorations and its
    // size limits (one that cannot be resized may get no resize handles);
    // and, for the moment it is in the window list, its name and class. Not
    // its owner or its modal state, with which it could not start iconic.
    // Read on the toolkit's connection, after all it has sent.
    const xcb_atom_t copied[] = {a.windowType, a.motifHints, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_CLASS,
                                 XCB_ATOM_WM_NAME, a.name, a.clientLeader};
    xcb_get_property_cookie_t cookies[std::size(copied)];
    for (std::size_t i = 0; i < std::size(copied); ++i)
        cookies[i] = xcb_get_property(toolkit, false, real, copied[i], XCB_ATOM_ANY, 0, 1024);
    const xcb_window_t root = rootOf(toolkit, real);

    const xcb_window_t standIn = xcb_generate_id(c);
    const uint32_t listen = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, standIn, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &listen);
    for (std::size_t i = 0; i < std::size(copied); ++i) {
        auto value = xcbReply(xcb_get_property_reply(toolkit, cookies[i], nullptr));
        if (!value || value->type == XCB_ATOM_NONE || value->format == 0)
            continue;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, copied[i], value->type, value->format,
                            uint32_t(xcb_get_property_value_length(value.get())) / (value->format / 8),
                            xcb_get_property_value(value.get()));
    }
    // Iconic from the start, so that its frame is never shown. It takes the
    // keyboard (ICCCM input hint): kwin starts iconic only a window that
    // could be given it back from the window list.
    enum { InputHint = 1, StateHint = 2, IconicState = 3 };
    const uint32_t hints[9] = {InputHint | StateHint, 1, IconicState};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(std::size(hints)), hints);
    xcb_map_window(c, standIn);
    xcb_flush(c);
    const bool answered = waitForExtents(c, standIn, a.extents);
    unanswered = !answered;
    const std::optional<QMargins> margins =
        answered ? extentsOf(c, standIn, window->devicePixelRatio(), a) : std::nullopt;
    xcb_destroy_window(c, standIn);
    xcb_flush(c);
    dispatchPending(c, a.extents);
    return margins;
}

std::optional<QMargins> reported(QWindow *window)
{
    xcb_connection_t *c = x11Connection() ? ownConnection() : nullptr;
    if (!c || !window)
        return std::nullopt;
    return extentsOf(c, window, atoms(c));
}

void watch(QWindow *window, std::function<void()> changed)
{
    xcb_connection_t *c = x11Connection() ? ownConnection() : nullptr;
    if (!c || !window)
        return;
    static QSocketNotifier *notifier = nullptr;
    if (!notifier) {
        notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, [c] { dispatchPending(c, atoms(c).extents); });
    }
    const auto id = xcb_window_t(window->winId());
    watchers()[id] = std::move(changed);
    const uint32_t listen = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &listen);
    xcb_flush(c);
}

void unwatch(QWindow *window)
{
    xcb_connection_t *c = x11Connection() ? ownConnection() : nullptr;
    if (!c || !window || !watchers().erase(xcb_window_t(window->winId())))
        return;
    const uint32_t quiet = 0;
    xcb_change_window_attributes(c, xcb_window_t(window->winId()), XCB_CW_EVENT_MASK, &quiet);
    xcb_flush(c);
}

}
