#include "ModalKeyboard.h"
#include "Xcb.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace forms::qt {

namespace {
// The visible top-level widget whose native window is this X window.
QWidget *topLevelFor(xcb_window_t id)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowHandle() && widget->windowHandle()->handle()
            && widget->windowHandle()->winId() == id)
            return widget;
    }
    return nullptr;
}

xcb_atom_t activeWindowAtom(xcb_connection_t *connection)
{
    static const xcb_atom_t atom = [connection] {
        static const char name[] = "_NET_ACTIVE_WINDOW";
        const auto reply = xcbReply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, sizeof name - 1, name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }();
    return atom;
}

// _NET_ACTIVE_WINDOW from the application, as of now: the toolkit's latest
// timestamp is older than the window manager's own change of focus as the
// dialog went, and the X server would keep that one.
void askToBeActive(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activeWindowAtom(connection);
    message.data.data32[0] = 1; // from an application
    message.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

// The toolkit learns the focus from FocusIn alone, and passes over one
// that comes to a window a modal dialog blocks. If the X focus is on one of
// the program's windows the toolkit does not have as focused, send it the
// FocusIn it passed over, from the server as it is now.
void tellTheToolkitWhereTheFocusIs(xcb_connection_t *connection)
{
    const auto focus = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus)
        return;
    QWidget *focused = topLevelFor(focus->focus);
    if (!focused || focused->windowHandle() == QGuiApplication::focusWindow())
        return;
    // With no event mask, only the window's creator (this program) gets it.
    union {
        xcb_focus_in_event_t in;
        char bytes[32]; // every event is sent as 32 bytes
    } event = {};
    event.in.response_type = XCB_FOCUS_IN;
    event.in.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    event.in.event = focus->focus;
    event.in.mode = XCB_NOTIFY_MODE_NORMAL;
    xcb_send_event(connection, false, focus->focus, XCB_EVENT_MASK_NO_EVENT, event.bytes);
    xcb_flush(connection);
}

// The form that opened the dialog that closed last, until the window
// manager has made it or another program's window active, or the user has
// pressed a key or a button; and whether it has been asked for once more.
xcb_window_t wantedActive = XCB_WINDOW_NONE;
bool askedAgain = false;

bool focusIsOn(xcb_window_t window)
{
    xcb_connection_t *connection = x11Connection();
    const auto focus = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return focus && focus->focus == window;
}

class KeyRedirect final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & 0x7f;
        // A FocusIn that was sent (by tellTheToolkitWhereTheFocusIs) tells
        // of the focus as it was when sent; a real change may have come
        // before it since, and the toolkit would take the older word for
        // the newer. It goes by if it is still true.
        if (type == XCB_FOCUS_IN && (event->response_type & 0x80)
            && !focusIsOn(reinterpret_cast<xcb_focus_in_event_t *>(event)->event))
            return true;
        if (type == XCB_PROPERTY_NOTIFY && wantedActive != XCB_WINDOW_NONE)
            activeWindowChanged(reinterpret_cast<xcb_property_notify_event_t *>(event));
        if (type == XCB_BUTTON_PRESS || type == XCB_KEY_PRESS)
            wantedActive = XCB_WINDOW_NONE;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->windowHandle() || !modal->windowHandle()->handle())
            return false;
        // Key press and release events share one layout.
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        QWidget *target = topLevelFor(key->event);
        if (!target || target == modal)
            return false;
        key->event = xcb_window_t(modal->windowHandle()->winId());
        // The child named a window inside the blocked form, which the
        // dialog does not have.
        key->child = XCB_NONE;
        return false;
    }

private:
    // A window manager that gives the keyboard back as a dialog goes may do
    // so after the request for the opener, to a form of its own choosing:
    // then the opener is asked for once more (once only, so as never to
    // fight the user).
    static void activeWindowChanged(const xcb_property_notify_event_t *notify)
    {
        xcb_connection_t *c = x11Connection();
        if (notify->atom != activeWindowAtom(c) || notify->window != xcb_setup_roots_iterator(xcb_get_setup(c)).data->root)
            return;
        // Whichever form it made active, the toolkit may have passed over
        // the FocusIn that told of it.
        tellTheToolkitWhereTheFocusIs(c);
        const auto value = xcbProperty(c, notify->window, notify->atom, XCB_ATOM_WINDOW, 1);
        const xcb_window_t active = value && xcb_get_property_value_length(value.get()) >= 4
                                        ? *static_cast<const xcb_window_t *>(xcb_get_property_value(value.get()))
                                        : xcb_window_t(XCB_WINDOW_NONE);
        if (active == XCB_WINDOW_NONE)
            return; // on its way from one window to the next
        if (active == wantedActive || askedAgain || !topLevelFor(active)) {
            wantedActive = XCB_WINDOW_NONE;
            return;
        }
        askedAgain = true;
        askToBeActive(c, wantedActive);
    }
};
}

void ModalKeyboard::install()
{
    if (!x11Connection())
        return;
    static KeyRedirect redirect;
    qApp->installNativeEventFilter(&redirect);
}


void ModalKeyboard::dialogClosing(QWidget *opener)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !opener || !opener->isVisible() || opener->isMinimized() || !opener->windowHandle())
        return;
    // Only from one of the program's own windows: the keyboard is not taken
    // from another program.
    const auto focus = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus || !topLevelFor(focus->focus))
        return;
    // Checked, so that a window that went meanwhile costs no error report.
    const xcb_void_cookie_t cookie = xcb_set_input_focus_checked(
        connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(opener->windowHandle()->winId()), XCB_CURRENT_TIME);
    free(xcb_request_check(connection, cookie));
}

void ModalKeyboard::dialogClosed(QWidget *opener)
{
    if (QApplication::activeModalWidget())
        return;
    const bool reopen = opener && opener->isVisible() && !opener->isMinimized() && opener->windowHandle();
    xcb_connection_t *connection = x11Connection();
    if (!connection) {
        if (reopen)
            opener->windowHandle()->requestActivate();
        return;
    }
    if (reopen) {
        wantedActive = xcb_window_t(opener->windowHandle()->winId());
        askedAgain = false;
        askToBeActive(connection, wantedActive);
    }
    tellTheToolkitWhereTheFocusIs(connection);
}

} // namespace forms::qt
