// Before <windows.h>, which defines DEFAULT_CHARSET, one of its names, as a
// macro.
#include "forms/Forms.h"

#include "Win32MessageBox.h"

#include "Win32Form.h"
#include "Win32Text.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <iterator>
#include <utility>

namespace forms::win32 {
namespace {

// The backend's box, for the hook and for a report that cannot go through
// Application.
ModalMessageBox *theMessageBox = nullptr;

// Says what an exception was when the report of it failed in its turn (most
// likely because memory ran out building the report's text), with no memory
// needed: its own text on the standard error stream and in the box.
void reportPlainly(const std::exception_ptr &caught) noexcept
{
    const char *what = "Unknown exception";
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception &e) {
        what = e.what(); // lives as long as caught does
    } catch (...) {
    }
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    wchar_t text[512];
    if (!MultiByteToWideChar(CP_UTF8, 0, what, -1, text, int(std::size(text)))) {
        // Too long for the buffer: it ends with the buffer, in ASCII at least.
        std::size_t i = 0;
        for (; what[i] && i + 1 < std::size(text); ++i)
            text[i] = static_cast<unsigned char>(what[i]) < 0x80 ? wchar_t(what[i]) : L'?';
        text[i] = L'\0';
    }
    if (theMessageBox)
        theMessageBox->show(Application ? wide(Application->Title) : L"", text, nullptr);
}

} // namespace

void reportFromCallback() noexcept
{
    const std::exception_ptr caught = std::current_exception();
    try {
        if (Application) {
            Application->ShowException(caught);
            return;
        }
    } catch (...) {
    }
    reportPlainly(caught);
}

ModalMessageBox::ModalMessageBox(const std::vector<Win32Form *> &forms) noexcept
    : m_forms(forms)
{
    theMessageBox = this;
}

ModalMessageBox::~ModalMessageBox()
{
    if (theMessageBox == this)
        theMessageBox = nullptr;
}

void ModalMessageBox::show(const wchar_t *caption, const wchar_t *text, HWND opener) noexcept
{
    // Owned by the form the user acted on (or by the box already open, for
    // a report that comes while one is), so that it stays in front of it,
    // and the system centres it on that form's monitor. A message from
    // elsewhere goes to the form the user is in, or else any on the screen.
    HWND owner = window();
    if (!owner && opener && IsWindowVisible(opener))
        owner = opener;
    if (!owner) {
        HWND active = GetActiveWindow();
        owner = formOf(m_forms, active) ? active : nullptr;
    }
    if (!owner) {
        for (Win32Form *form : m_forms) {
            if (form->visible()) {
                owner = form->handle();
                break;
            }
        }
    }
    // MessageBoxW disables only its owner; every other form is disabled
    // here for as long as the box is open.
    for (Win32Form *form : m_forms) {
        if (form->handle() != owner && IsWindowEnabled(form->handle())) {
            EnableWindow(form->handle(), FALSE);
            form->disabledForBox = true;
        }
    }
    // The hook learns the box's window as the system makes it, and hands the
    // box any activation asked for a disabled form: the task bar, Alt+Tab or
    // another program asking for a form bring the box to the front instead.
    OpenBox box{nullptr, false, m_innermost};
    m_innermost = &box;
    if (!box.outer)
        m_hook = SetWindowsHookExW(WH_CBT, cbtHook, nullptr, GetCurrentThreadId());
    // With no form on screen (a failure at start-up) the box is the
    // program's only window and comes to the front by itself.
    MessageBoxW(owner, text, caption, MB_OK | (owner ? MB_APPLMODAL : MB_TASKMODAL | MB_SETFOREGROUND));
    m_innermost = box.outer;
    // The box that was under this one is the one waiting for an answer now.
    if (m_innermost)
        bringToFront();
    if (!m_innermost) {
        if (m_hook)
            UnhookWindowsHookEx(std::exchange(m_hook, nullptr));
        for (Win32Form *form : m_forms) {
            if (form->disabledForBox) {
                form->disabledForBox = false;
                EnableWindow(form->handle(), TRUE);
            }
        }
    }
}

HWND ModalMessageBox::window() const noexcept
{
    for (const OpenBox *box = m_innermost; box; box = box->outer) {
        if (box->window)
            return box->window;
    }
    return nullptr;
}

bool ModalMessageBox::isBelow(HWND window) const noexcept
{
    HWND box = this->window();
    for (HWND below = GetWindow(window, GW_HWNDNEXT); box && below; below = GetWindow(below, GW_HWNDNEXT)) {
        if (below == box)
            return true;
    }
    return false;
}

void ModalMessageBox::bringToFront() const noexcept
{
    HWND box = window();
    if (!box)
        return;
    const bool shown = std::any_of(m_forms.begin(), m_forms.end(), [](Win32Form *form) {
        return form->visible() && !IsIconic(form->handle());
    });
    if (!shown)
        return;
    for (Win32Form *form : m_forms) {
        if (form->visible() && IsIconic(form->handle()))
            ShowWindow(form->handle(), SW_SHOWNOACTIVATE);
    }
    SetForegroundWindow(box);
    SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void ModalMessageBox::minimiseForms() const noexcept
{
    for (Win32Form *form : m_forms) {
        if (form->visible() && !IsIconic(form->handle()))
            ShowWindow(form->handle(), SW_SHOWMINNOACTIVE);
    }
}

void ModalMessageBox::restoreForms() const noexcept
{
    HWND any = nullptr;
    for (Win32Form *form : m_forms) {
        if (form->visible() && IsIconic(form->handle()))
            ShowWindow(form->handle(), SW_SHOWNOACTIVATE);
        if (form->visible())
            any = form->handle();
    }
    // Once the system has finished restoring the form that was asked for.
    if (any)
        PostMessageW(any, WM_FRONTBOX, 0, 0);
}

LRESULT CALLBACK ModalMessageBox::cbtHook(int code, WPARAM wParam, LPARAM lParam) noexcept
{
    ModalMessageBox *self = theMessageBox;
    if (code >= 0 && self && self->m_innermost) {
        OpenBox &box = *self->m_innermost;
        HWND window = reinterpret_cast<HWND>(wParam);
        switch (code) {
        case HCBT_CREATEWND: {
            // The first top-level dialog made while the box is wanted is the
            // box.
            const CREATESTRUCTW *create = reinterpret_cast<CBT_CREATEWNDW *>(lParam)->lpcs;
            wchar_t className[8] = {};
            if (!box.window && !box.closed && !(create->style & WS_CHILD)
                && GetClassNameW(window, className, 8) && std::wcscmp(className, L"#32770") == 0)
                box.window = window;
            break;
        }
        case HCBT_DESTROYWND:
            if (window == box.window) {
                box.window = nullptr;
                box.closed = true;
            }
            break;
        case HCBT_ACTIVATE:
            // Only the box disables forms, and it enables its owner again
            // before it gives it back the activation.
            if (formOf(self->m_forms, window) && !IsWindowEnabled(window) && self->window()) {
                PostMessageW(window, WM_FRONTBOX, 0, 0);
                return 1;
            }
            break;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace forms::win32
