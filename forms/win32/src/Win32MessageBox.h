#pragma once

// The message box, modal to every form, and the report of an exception that
// reaches a function the system calls back.

#include <windows.h>

#include <vector>

namespace forms::win32 {

class Win32Form;

// Posted to a form that was refused activation while a message box is open:
// once the system has finished with that activation, the box comes to the
// front in its place.
constexpr UINT WM_FRONTBOX = WM_APP + 1;

// MessageBoxW, modal to every form: while it is open, no form takes input,
// closes or comes to the front over it, whoever asks. A box shown while
// another is open (a report from under it) goes in front of that one.
class ModalMessageBox {
public:
    // forms: the backend's forms, kept up to date by the backend.
    explicit ModalMessageBox(const std::vector<Win32Form *> &forms) noexcept;
    ~ModalMessageBox();
    ModalMessageBox(const ModalMessageBox &) = delete;
    ModalMessageBox &operator=(const ModalMessageBox &) = delete;

    // Shows text and returns once the box is closed. opener is the form the
    // user acted on to bring it up, if any. It needs no memory of its own,
    // so that it can also report that memory ran out.
    void show(const wchar_t *caption, const wchar_t *text, HWND opener) noexcept;

    // Whether a box is open: from show() until it returns, also before the
    // system has made the box's window.
    bool isOpen() const noexcept { return m_innermost != nullptr; }
    // The window of the box open in front of all others, if it has one yet.
    HWND window() const noexcept;
    // Whether the open box is behind this window.
    bool isBelow(HWND window) const noexcept;
    // Brings the forms back if any of them is minimised, and the box to the
    // front, active; does nothing while every form is minimised (the program
    // is, as one).
    void bringToFront() const noexcept;
    // Minimises every form, for one that was: the box goes with its owner,
    // and no form is left up that cannot be used.
    void minimiseForms() const noexcept;
    // Restores every minimised form, for one that was restored, and brings
    // the box to the front once that is done.
    void restoreForms() const noexcept;

private:
    // A box on the stack of the show() that shows it, innermost first.
    struct OpenBox {
        HWND window; // learnt from the hook as the system makes it
        bool closed; // its window is gone: a dialog made after it is not the box
        OpenBox *outer;
    };

    static LRESULT CALLBACK cbtHook(int code, WPARAM wParam, LPARAM lParam) noexcept;

    const std::vector<Win32Form *> &m_forms;
    OpenBox *m_innermost = nullptr;
    HHOOK m_hook = nullptr; // set while any box is open
};

// The barrier in each function the system calls back, all of which are
// noexcept since an exception cannot unwind through the system's frames (the
// 32-bit build's DWARF unwinder cannot even try): reports the exception being
// handled, by a report that cannot throw in its turn, and lets nothing out.
void reportFromCallback() noexcept;

} // namespace forms::win32
