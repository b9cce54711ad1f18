#pragma once

// A form as Win32 has it: a top-level window of the backend's own class, with
// a system BUTTON control for each of its controls.

#include "forms/Backend.h"

#include <windows.h>

#include <vector>

namespace forms::win32 {

class Win32Backend;

// The window classes a form is made of, ready for as long as the backend
// lives: the common controls' BUTTON, and the form's own class, with
// MAINICON as its icon.
class FormWindowClass {
public:
    FormWindowClass();
    ~FormWindowClass();
    FormWindowClass(const FormWindowClass &) = delete;
    FormWindowClass &operator=(const FormWindowClass &) = delete;

    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
};

// The window of a form, destroyed with the object it belongs to, however
// that object goes: also when its constructor fails half-way. It is first
// cut loose from the object, so that nothing the window receives while it is
// destroyed reaches an object that is half gone.
class OwnedWindow {
public:
    OwnedWindow() = default;
    OwnedWindow(const OwnedWindow &) = delete;
    OwnedWindow &operator=(const OwnedWindow &) = delete;
    ~OwnedWindow()
    {
        if (handle) {
            SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
            DestroyWindow(handle);
        }
    }
    HWND handle = nullptr;
};

class Win32Form final : public forms::FormPeer {
public:
    // The window and its buttons, hidden, at the description's place scaled
    // to its monitor.
    Win32Form(Win32Backend &backend, TForm &form);
    ~Win32Form() override;
    Win32Form(const Win32Form &) = delete;
    Win32Form &operator=(const Win32Form &) = delete;

    void show() override;
    void hide() override { ShowWindow(handle(), SW_HIDE); }
    bool visible() const override { return IsWindowVisible(handle()); }

    HWND handle() const noexcept { return m_window.handle; }
    // Gives the buttons the backend's current font for the form.
    void applyFont();

    // Set by the message box on each form it disables, so that it enables
    // again only those: MessageBoxW enables its owner itself.
    bool disabledForBox = false;

private:
    friend class FormWindowClass;
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    static LRESULT CALLBACK buttonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR) noexcept;
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    int scaled(int value) const { return MulDiv(value, int(m_dpi), m_form.PixelsPerInch); }
    void applyDpi(UINT dpi);
    void applyIcons();
    void placeOnScreen();
    void restoreFocus();
    TButton *buttonFor(HWND control) const;

    Win32Backend &m_backend;
    TForm &m_form;
    // The DPI of the form's monitor, which the buttons and their font are
    // scaled to.
    UINT m_dpi = 96;
    // The control that had the focus when the form was last left, given it
    // back when the form is active again, as a dialog does.
    HWND m_lastFocus = nullptr;
    std::vector<HWND> m_buttonWindows; // in Tab order, as the form's Controls()
    // The window's caption and task-bar icons, made at its DPI.
    struct Icons {
        Icons() = default;
        ~Icons();
        Icons(const Icons &) = delete;
        Icons &operator=(const Icons &) = delete;
        HICON bigIcon = nullptr;
        HICON smallIcon = nullptr;
    } m_icons;
    // Last, so that it goes first: the window refers to the rest.
    OwnedWindow m_window;
};

// The form whose window this is, if it is one.
Win32Form *formOf(const std::vector<Win32Form *> &forms, HWND window) noexcept;

} // namespace forms::win32
