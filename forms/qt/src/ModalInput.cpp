#include "ModalInput.h"
#include "Xcb.h"

#include <QApplication>
#include <QInputEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

namespace forms::qt {

namespace {
// Gives the keyboard to the form that opened the dialog.
void activate(QWidget *opener, int retries)
{
    if (!opener || !opener->isVisible() || opener->isMinimized() || !opener->windowHandle())
        return;
    // Qt's Wayland shell asks for the activation through the window that has
    // the focus, and takes its native window for granted: a focus window
    // that has none at this moment (it is going) would crash it. Once that
    // has settled, the opener asks again.
    if (QWindow *focus = QGuiApplication::focusWindow(); focus && !focus->handle()) {
        if (retries > 0)
            QMetaObject::invokeMethod(
                opener, [opener = QPointer<QWidget>(opener), retries] { activate(opener, retries - 1); },
                Qt::QueuedConnection);
        return;
    }
    opener->windowHandle()->requestActivate();
}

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

// The window with the X input focus, as the server has it now (none if the
// server does not say).
xcb_window_t inputFocus(xcb_connection_t *connection)
{
    const auto focus = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return focus ? focus->focus : xcb_window_t(XCB_WINDOW_NONE);
}

// The toolkit learns the focus from FocusIn alone, and passes over one
// that comes to a window a modal dialog blocks. If the X focus is on one of
// the program's windows the toolkit does not have as focused, send it the
// FocusIn it passed over, from the server as it is now.
void tellTheToolkitWhereTheFocusIs(xcb_connection_t *connection)
{
    const xcb_window_t focus = inputFocus(connection);
    QWidget *focused = topLevelFor(focus);
    if (!focused || focused->windowHandle() == QGuiApplication::focusWindow())
        return;
    // With no event mask, only the window's creator (this program) gets it.
    xcb_focus_in_event_t in{};
    in.response_type = XCB_FOCUS_IN;
    in.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    in.event = focus;
    in.mode = XCB_NOTIFY_MODE_NORMAL;
    xcbSendEvent(connection, focus, XCB_EVENT_MASK_NO_EVENT, in);
    xcb_flush(connection);
}

// Hands a key that came to a form the dialog blocks to the dialog, in the
// order it came. The toolkit gives a key to the window it last heard had the
// focus, whatever window the key names; until it hears the dialog has it
// (the window manager is yet to focus the dialog, or is hung and has not
// even mapped it), that is the blocked form, which drops the key. So it is
// told first, the way its own activation requests tell it, and the key is
// sent to the dialog behind that: both come back from the server in order,
// and after any key already on its way, which comes through here too.
void handToTheDialog(xcb_connection_t *connection, xcb_window_t dialog, xcb_key_press_event_t key)
{
    xcb_client_message_event_t activation{};
    activation.response_type = XCB_CLIENT_MESSAGE;
    activation.format = 32;
    activation.window = dialog;
    activation.type = atom(connection, Atom::ActiveWindow);
    activation.data.data32[0] = 1; // from an application
    // With no event mask, only the window's creator (this program) gets it.
    xcbSendEvent(connection, dialog, XCB_EVENT_MASK_NO_EVENT, activation);
    key.event = dialog;
    // The child named a window inside the blocked form, which the dialog
    // does not have.
    key.child = XCB_NONE;
    xcbSendEvent(connection, dialog, XCB_EVENT_MASK_NO_EVENT, key);
    xcb_flush(connection);
}

bool isActivationRequest(const xcb_client_message_event_t *message)
{
    return message->format == 32 && message->type == atom(x11Connection(), Atom::ActiveWindow)
           && message->data.data32[0] == 1; // from an application
}

} // namespace

// A FocusIn that was sent (by tellTheToolkitWhereTheFocusIs) tells of the
// focus as it was when sent; a real change may have come before it since,
// and the toolkit would take the older word for the newer. It goes by if it
// is still true.
bool ModalInput::takeFocusIn(const xcb_focus_in_event_t &event)
{
    return (event.response_type & 0x80) && inputFocus(x11Connection()) != event.event;
}

// The toolkit's own requests to make one of its windows active come back to
// it from the root, and it takes each for the focus itself. While a dialog
// is open that is how it keeps the keyboard on the dialog; with none, a late
// request for a form clicked under the dialog would have it believe that
// form had the keyboard, which the window manager never gave it. The focus
// comes as FocusIn.
bool ModalInput::takeClientMessage(const xcb_client_message_event_t &message)
{
    return !QApplication::activeModalWidget() && isActivationRequest(&message);
}

bool ModalInput::takeKey(const xcb_key_press_event_t &key)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !modal->windowHandle() || !modal->windowHandle()->handle())
        return false;
    QWidget *target = topLevelFor(key.event);
    if (!target || target == modal)
        return false;
    handToTheDialog(x11Connection(), xcb_window_t(modal->windowHandle()->winId()), key);
    return true;
}

// Takes a click on a form the dialog blocks before the toolkit sees it. The
// toolkit drops such a click, but first asks the window manager to make the
// form clicked active, as it does for a click on any window without the
// focus. The window manager has by then raised that form for the click,
// and the dialog has come back in front as the toolkit handed the focus
// back to it; openbox then carries out the request too, raising the form
// over the dialog again, and a click on OK in that moment lands on the form.
// A busy machine makes that moment long. The window manager's own handling
// of the click (the form brought forward, the dialog back in front) stays.
bool ModalInput::takeButton(const Button &event)
{
    // (device, button) of each press taken.
    static std::vector<std::pair<uint16_t, uint32_t>> taken;
    // The toolkit hears of each click twice, from the pointer and from the
    // device behind it (which it reads only to end a move of its own): each
    // press is taken on its own.
    const std::pair<uint16_t, uint32_t> pressed{event.device, event.button};
    if (!event.press) {
        // The release of a press taken, even once the dialog has gone: the
        // form never saw the press.
        return std::erase(taken, pressed) > 0;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return false;
    QWidget *target = topLevelFor(event.window);
    if (!target || target == modal)
        return false;
    taken.push_back(pressed);
    return true;
}

// A click on a form under the dialog can reach the program after the
// dialog has closed: busy openbox holds it (its grab on a window without
// the focus) until it has raised that form, and by then a key may have
// closed the dialog. The click was made on a form the dialog blocked, and
// does not act once the dialog has gone: a press made before the last input
// the dialog took is passed over, and its release with it. The times are
// the display server's, as each event carries it.
class ClicksMadeUnderTheDialog final : public QObject {
protected:
    // Watched as the events come to the windows, before the toolkit hands
    // them to a widget (and gives a clicked button the focus).
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress
            && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
            return false;
        auto *window = qobject_cast<QWindow *>(watched);
        if (!window)
            return false;
        const ulong time = static_cast<QInputEvent *>(event)->timestamp();
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (window == modal->windowHandle() && (!m_dialogTook || qint32(time - m_dialogTook) > 0))
                m_dialogTook = time;
            return false;
        }
        if (type == QEvent::MouseButtonRelease && m_passingOver) {
            m_passingOver = false;
            return true;
        }
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
            return false;
        // (In the same millisecond as the dialog's last input too: nobody clicks
        // that fast after a dialog has gone, and the display server gives a
        // click and a key it takes together the same time.)
        m_passingOver = m_dialogTook && time && qint32(time - m_dialogTook) <= 0;
        return m_passingOver;
    }

private:
    ulong m_dialogTook = 0;
    bool m_passingOver = false;
};

void ModalInput::install()
{
    static ClicksMadeUnderTheDialog clicksMadeUnderTheDialog;
    qApp->installEventFilter(&clicksMadeUnderTheDialog);
}

void ModalInput::dialogClosed(QWidget *opener)
{
    if (QApplication::activeModalWidget())
        return;
    if (xcb_connection_t *connection = x11Connection()) {
        // The window manager gives the keyboard back as the dialog goes.
        tellTheToolkitWhereTheFocusIs(connection);
        return;
    }
    activate(opener, 1);
}

} // namespace forms::qt
