#include "ModalKeyboard.h"
#include "Xcb.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QWidget>
#include <QWindow>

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

class KeyRedirect final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & 0x7f;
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
        key->child = XCB_NONE;
        return false;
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

void ModalKeyboard::dialogClosed()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || QApplication::activeModalWidget())
        return;
    const auto focus = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus)
        return;
    QWidget *focused = topLevelFor(focus->focus);
    if (!focused || focused->windowHandle() == QGuiApplication::focusWindow())
        return;
    // The toolkit learns the focus from FocusIn alone: send the one it
    // passed over, to that window, from the server as it is now.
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
