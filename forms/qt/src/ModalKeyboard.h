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
// As the dialog closes, the X focus goes to the form that opened it (a
// client may move it between its own windows), so that it never falls back
// to the root and leaves the window manager to choose a form in its own
// time, after the toolkit has settled on another; the window manager is then
// asked to make that form active. The toolkit passes over a FocusIn that
// comes to a form while the dialog blocks it, so once the dialog has gone it
// is told where the X focus is.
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
