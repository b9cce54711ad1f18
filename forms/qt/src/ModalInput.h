#pragma once

class QWidget;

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

// Installs the key redirection and the taking of clicks on the forms the
// dialog blocks (on X11), and the passing over of clicks made under the
// dialog that reach the program after it has closed.
void install();

// To be called once the modal dialog has closed, with the window that had
// the keyboard when it opened (if any).
void dialogClosed(QWidget *opener);

}

} // namespace forms::qt
