#pragma once

#include <QtGlobal>

class QWidget;
struct xcb_client_message_event_t;
struct xcb_focus_in_event_t;
struct xcb_key_press_event_t;

namespace forms::qt {

// Keeps the keyboard where a person expects it while a modal dialog is open
// and as it closes, on X11.
//
// A click on a form under the dialog lets the window manager give that form
// the X focus until the toolkit hands it back; keys that come in that moment
// go to the dialog, not nowhere.
//
// The toolkit believes the focus is where it asked for it as well as where
// FocusIn says, and passes over a FocusIn that comes to a form the dialog
// blocks. So, with no dialog open, it no longer takes its own requests for
// the focus as the focus; and once the dialog has gone, it is told where the
// X focus is. Which form gets the keyboard back is the window manager's
// choice: the one that opened the dialog, or one the user clicked under it.
namespace ModalInput {

// Installs the passing over of clicks made under the dialog that reach the
// program after it has closed.
void install();

// The X events it takes before the toolkit sees them (from the layer's one
// X event function, X11Events): each returns whether it took the event.
// A key that comes to a form the dialog blocks goes to the dialog.
bool takeKey(const xcb_key_press_event_t &key);
// A press or release of a pointer button, as X11Events reads it off the
// core protocol or the input extension.
struct Button {
    quint32 window;
    quint16 device; // the input extension's; 0 for the core protocol's
    quint32 button;
    bool press;
};
// A press on a form the dialog blocks, and its release, go nowhere.
bool takeButton(const Button &button);
// A FocusIn the layer sent that the focus has moved on from since.
bool takeFocusIn(const xcb_focus_in_event_t &event);
// The toolkit's own activation request for a form, with no dialog open.
bool takeClientMessage(const xcb_client_message_event_t &message);

// To be called once the modal dialog has closed, with the window that had
// the keyboard when it opened (if any).
void dialogClosed(QWidget *opener);

}

} // namespace forms::qt
