#pragma once

#include "Win32Fonts.h"
#include "Win32Form.h"
#include "Win32Text.h"

#include "forms/Backend.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace forms::win32 {

class Win32Backend;
extern Win32Backend *theBackend;

// Posted to a form that was refused activation while a message box is open:
// once the system has finished with that activation, the box comes to the
// front in its place.
constexpr UINT WM_FRONTBOX = WM_APP + 1;

void reportFromCallback() noexcept;

class Win32Backend final : public forms::Backend {
public:
    Win32Backend();
    ~Win32Backend() override;

    const FormWindowClass &formWindowClass() const noexcept { return m_formWindowClass; }

    HFONT font(const TFont &font, UINT dpi, int designDpi) { return m_fonts.font(font, dpi, designDpi); }

    // Chooses every font again, after a change of the system's fonts,
    // settings or theme, and gives the forms the ones that changed.
    void refreshFonts()
    {
        const std::vector<HFONT> replaced = m_fonts.chooseAgain();
        if (replaced.empty())
            return;
        for (Win32Form *form : m_forms)
            form->applyFont();
        for (HFONT handle : replaced)
            DeleteObject(handle);
    }

    String executablePath() const override
    {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
            if (length == 0)
                return String("showtime.exe");
            if (length < path.size())
                return fromWide(path.data(), length);
            path.resize(path.size() * 2);
        }
    }

    std::string_view description(std::string_view name) const override
    {
        const std::wstring resource(name.begin(), name.end());
        HMODULE module = GetModuleHandleW(nullptr);
        HRSRC found = FindResourceW(module, resource.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(module, found);
        const void *data = loaded ? LockResource(loaded) : nullptr;
        if (!data)
            return {};
        return {static_cast<const char *>(data), SizeofResource(module, found)};
    }

    std::unique_ptr<forms::FormPeer> realize(TForm &form) override
    {
        m_forms.reserve(m_forms.size() + 1); // so that a form made is also a form listed
        auto window = std::make_unique<Win32Form>(*this, form);
        m_forms.push_back(window.get());
        return window;
    }

    void forget(Win32Form *window) noexcept { std::erase(m_forms, window); }

    Win32Form *formOf(HWND window) const noexcept { return win32::formOf(m_forms, window); }

    void run(TForm &mainForm) override
    {
        mainForm.Show();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // Tab, Shift+Tab, Space, Enter and Esc in a form are the dialog
            // manager's, as in any Windows dialog.
            HWND root = GetAncestor(message.hwnd, GA_ROOT);
            if (root && formOf(root) && IsDialogMessageW(root, &message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    void terminate() override { PostQuitMessage(0); }

    void showMessage(const String &caption, const String &text) override { messageBox(wide(caption), wide(text)); }

    // The message box, modal to every form: while it is open, no form takes
    // input, closes, or comes to the front over it, whoever asks. It needs
    // no memory of its own, so that it can also report that memory ran out.
    void messageBox(const wchar_t *caption, const wchar_t *text) noexcept
    {
        // The box is owned by the form the user is in (or by the box already
        // open, for a report that comes while one is), so that it stays in
        // front of it, and the system centres it on that form's monitor.
        HWND owner = openBox();
        if (!owner) {
            HWND active = GetActiveWindow();
            owner = formOf(active) ? active : nullptr;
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
        // The box's window is learnt from a hook as the system makes it. The
        // hook also refuses activation to the disabled forms and hands it to
        // the box: the task bar, Alt+Tab or another program asking for a
        // form bring the box to the front instead.
        OpenBox box{nullptr, false, m_innermostBox};
        m_innermostBox = &box;
        if (!box.outer)
            m_boxHook = SetWindowsHookExW(WH_CBT, boxHook, nullptr, GetCurrentThreadId());
        // With no form on screen (a failure at start-up) the box is the
        // program's only window and comes to the front by itself.
        MessageBoxW(owner, text, caption, MB_OK | (owner ? MB_APPLMODAL : MB_TASKMODAL | MB_SETFOREGROUND));
        m_innermostBox = box.outer;
        if (!m_innermostBox) {
            if (m_boxHook)
                UnhookWindowsHookEx(std::exchange(m_boxHook, nullptr));
            for (Win32Form *form : m_forms) {
                if (form->disabledForBox) {
                    form->disabledForBox = false;
                    EnableWindow(form->handle(), TRUE);
                }
            }
        }
    }

    // The message box open in front of all others, if any.
    HWND openBox() const noexcept
    {
        for (const OpenBox *box = m_innermostBox; box; box = box->outer) {
            if (box->window)
                return box->window;
        }
        return nullptr;
    }

    bool boxOpen() const noexcept { return m_innermostBox != nullptr; }

    // Whether the open box is behind this window.
    bool boxBelow(HWND window) const noexcept
    {
        HWND box = openBox();
        for (HWND below = GetWindow(window, GW_HWNDNEXT); box && below; below = GetWindow(below, GW_HWNDNEXT)) {
            if (below == box)
                return true;
        }
        return false;
    }

    void bringBoxToFront() const noexcept
    {
        if (HWND box = openBox()) {
            SetForegroundWindow(box);
            SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
    }

    // Whether this is the run's first showing of a window, once.
    bool takeFirstShow() { return std::exchange(m_firstShow, false); }

private:
    // A message box on the stack of the call that shows it, innermost first.
    struct OpenBox {
        HWND window;
        bool closed;
        OpenBox *outer;
    };

    static LRESULT CALLBACK boxHook(int code, WPARAM wParam, LPARAM lParam) noexcept
    {
        Win32Backend *self = theBackend;
        if (code >= 0 && self && self->m_innermostBox) {
            OpenBox &box = *self->m_innermostBox;
            HWND window = reinterpret_cast<HWND>(wParam);
            switch (code) {
            case HCBT_CREATEWND: {
                // The first top-level dialog made while the box is wanted is
                // the box.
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
                // Only the box disables forms, and re-enables its owner
                // before it gives it back the activation.
                if (self->formOf(window) && !IsWindowEnabled(window) && self->openBox()) {
                    PostMessageW(window, WM_FRONTBOX, 0, 0);
                    return 1;
                }
                break;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    FormWindowClass m_formWindowClass;
    FontCache m_fonts;
    bool m_firstShow = true;
    std::vector<Win32Form *> m_forms;
    OpenBox *m_innermostBox = nullptr;
    HHOOK m_boxHook = nullptr;
};

} // namespace forms::win32
