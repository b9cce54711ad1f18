#pragma once

class QWidget;

namespace forms::qt {

// Keeps the keyboard where a person expects it while a modal dialog is open
// and as it closes, on X11.
//
// A click on a form that the dialog blocks lets the window manager give that
// form the X input focus for a moment, until the toolkit hands it back to
// the dialog. The toolkit drops keys that arrive at a blocked window in that
// moment; they go to the dialog instead, as they do where the system itself
// keeps the keyboard on a modal box.
//
// If the dialog closes while the X focus is on such a form, the toolkit has
// already passed over the form's FocusIn (the form was blocked then), and no
// other comes: the form would be active on screen with no widget taking
// keys. Once the dialog has gone, the toolkit is told where the X focus is.
//
// The window manager, for its part, may still believe the clicked form has
// the keyboard, since the toolkit moved it behind its back, and give it to
// that form once the dialog goes. So as the dialog closes, the program gives
// the X focus to the form that opened it, as a client may between its own
// windows: the focus never falls back to the root, which would have the
// window manager choose a form in its own time, perhaps after the toolkit
// had settled on another. The window manager is then asked to make that
// form active.
namespace ModalKeyboard {

// Installs the key redirection; does nothing off X11.
void install();

// To be called as the modal dialog closes, before it is hidden, with the
// window that had the keyboard when it opened (if any).
void dialogClosing(QWidget *opener);

// To be called once the modal dialog has closed, with the window that had
// the keyboard when it opened (if any).
void dialogClosed(QWidget *opener);

}

} // namespace forms::qt
