// The Win32 backend: each form a top-level window of its own class, each
// button a system BUTTON control, the message dialog MessageBoxW. Keyboard
// navigation is the dialog manager's (IsDialogMessageW); the look of the
// buttons comes from common controls 6, which the manifest asks for.
//
// Every function the system calls back (window, subclass and hook procedures,
// font enumeration) is noexcept: an exception cannot unwind through the
// system's frames (the 32-bit build's DWARF unwinder cannot even try), so
// each one that can meet one catches it and reports it with a report that
// cannot throw in its turn.

#include "forms/Backend.h"
#include "forms/Placement.h"

#include "Win32Fonts.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace forms::win32 {
namespace {

const wchar_t *wide(const String &text) noexcept
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return reinterpret_cast<const wchar_t *>(text.Utf16().c_str());
}

String fromWide(const wchar_t *text, std::size_t length)
{
    return String(std::u16string(reinterpret_cast<const char16_t *>(text), length));
}

// Controls are numbered from here, clear of IDOK and IDCANCEL: the dialog
// manager sends those for Enter and Esc when no button is focused, and they
// must not press a button.
constexpr int FirstControlId = 100;

constexpr wchar_t FormClassName[] = L"FormsWindow";

// Posted to a form that was refused activation while a message box is open:
// once the system has finished with that activation, the box comes to the
// front in its place.
constexpr UINT WM_FRONTBOX = WM_APP + 1;

int systemColour(TColor colour) noexcept
{
    switch (colour) {
    case clBtnFace: return COLOR_BTNFACE;
    case clBtnText: return COLOR_BTNTEXT;
    case clWindow: return COLOR_WINDOW;
    case clWindowText: return COLOR_WINDOWTEXT;
    }
    return COLOR_BTNFACE;
}

// The monitor's pixels per inch for a window. GetDpiForWindow exists from
// Windows 10 on; before that the whole desktop has one, the screen's.
UINT dpiFor(HWND window) noexcept
{
    using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        if (UINT dpi = getDpiForWindow(window))
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : 96;
}

class Win32Backend;
Win32Backend *theBackend = nullptr;

void reportFromCallback() noexcept;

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

    // Set while a message box has this form disabled.
    bool disabledForBox = false;

    // The form window class's procedure.
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

private:
    static LRESULT CALLBACK buttonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR) noexcept;
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    int scaled(int value) const { return MulDiv(value, int(m_dpi), m_form.PixelsPerInch); }
    void applyDpi(UINT dpi);
    void placeOnScreen();
    void focusControl();
    TButton *buttonFor(HWND control) const;

    Win32Backend &m_backend;
    TForm &m_form;
    UINT m_dpi = 96;
    HWND m_lastFocus = nullptr;
    std::vector<HWND> m_buttons; // in Tab order, as the form's controls
    // Last, so that it goes first: the window refers to the rest.
    OwnedWindow m_window;
};

class Win32Backend final : public forms::Backend {
public:
    Win32Backend()
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);

        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Win32Form::windowProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = FormClassName;
        // MAINICON is every form's icon, big and small.
        windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                          GetSystemMetrics(SM_CXICON),
                                                          GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                            GetSystemMetrics(SM_CXSMICON),
                                                            GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        RegisterClassExW(&windowClass);
        bigIcon = windowClass.hIcon;
        smallIcon = windowClass.hIconSm;
        theBackend = this;
    }

    ~Win32Backend() override
    {
        if (theBackend == this)
            theBackend = nullptr;
        UnregisterClassW(FormClassName, GetModuleHandleW(nullptr));
        DestroyIcon(bigIcon);
        DestroyIcon(smallIcon);
    }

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

    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;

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

    Win32Form *formOf(HWND window) const noexcept
    {
        for (Win32Form *form : m_forms) {
            if (form->handle() == window)
                return form;
        }
        return nullptr;
    }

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

    FontCache m_fonts;
    bool m_firstShow = true;
    std::vector<Win32Form *> m_forms;
    OpenBox *m_innermostBox = nullptr;
    HHOOK m_boxHook = nullptr;
};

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
    if (theBackend)
        theBackend->messageBox(Application ? wide(Application->Title) : L"", text);
}

// The barrier in each function the system calls: reports the exception being
// handled, and lets nothing out.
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

Win32Form::Win32Form(Win32Backend &backend, TForm &form)
    : m_backend(backend)
    , m_form(form)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Created at the description's pixels, then scaled to its monitor, before
    // it is ever shown. WS_EX_CONTROLPARENT lets the dialog manager walk into
    // the form's controls. The window learns its object as it is made
    // (WM_NCCREATE), so that nothing it receives goes unhandled.
    m_window.handle = CreateWindowExW(WS_EX_CONTROLPARENT, FormClassName, wide(form.Caption),
                                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, form.Left, form.Top, form.Width,
                                      form.Height, nullptr, nullptr, instance, this);
    if (!m_window.handle)
        throw std::runtime_error(form.Name.ToUtf8() + ": the window cannot be created (error "
                                 + std::to_string(GetLastError()) + ")");
    // Set on the window as well as its class, so that whatever asks the
    // window for its icons (the taskbar, Alt+Tab, UI automation) gets them.
    SendMessageW(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(backend.bigIcon));
    SendMessageW(handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(backend.smallIcon));

    // Created in Tab order: the dialog manager's Tab follows the controls'
    // order among their siblings.
    int id = FirstControlId;
    for (const auto &button : form.Controls()) {
        HWND control = CreateWindowExW(0, L"BUTTON", wide(button->Caption),
                                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, button->Left,
                                       button->Top, button->Width, button->Height, handle(),
                                       reinterpret_cast<HMENU>(INT_PTR(id++)), instance, nullptr);
        if (!control)
            throw std::runtime_error(form.Name.ToUtf8() + "." + button->Name.ToUtf8()
                                     + ": the button cannot be created (error " + std::to_string(GetLastError())
                                     + ")");
        SetWindowSubclass(control, &Win32Form::buttonProc, 0, 0);
        m_buttons.push_back(control);
    }
    applyDpi(dpiFor(handle()));
    placeOnScreen();
}

Win32Form::~Win32Form()
{
    m_backend.forget(this);
}

// Puts the form at its description's place scaled to its monitor, kept
// within that monitor's work area (the screen less the task bar), so that
// no part of it is out of reach on a small screen at a high DPI.
void Win32Form::placeOnScreen()
{
    const forms::ScreenRect wanted{scaled(m_form.Left), scaled(m_form.Top), scaled(m_form.Width),
                                   scaled(m_form.Height)};
    const RECT wantedRect{wanted.left, wanted.top, wanted.right(), wanted.bottom()};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    forms::ScreenRect work;
    if (GetMonitorInfoW(MonitorFromRect(&wantedRect, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT &area = monitor.rcWork;
        work = {area.left, area.top, area.right - area.left, area.bottom - area.top};
    }
    const forms::ScreenRect placed = forms::keepOnScreen(wanted, work);
    SetWindowPos(handle(), nullptr, placed.left, placed.top, placed.width, placed.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::applyDpi(UINT dpi)
{
    m_dpi = dpi;
    const auto &controls = m_form.Controls();
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const TButton &button = *controls[i];
        SetWindowPos(m_buttons[i], nullptr, scaled(button.Left), scaled(button.Top), scaled(button.Width),
                     scaled(button.Height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    applyFont();
}

void Win32Form::applyFont()
{
    HFONT font = m_backend.font(m_form.Font, m_dpi, m_form.PixelsPerInch);
    for (HWND button : m_buttons)
        SendMessageW(button, WM_SETFONT, WPARAM(font), TRUE);
}

void Win32Form::show()
{
    if (m_backend.takeFirstShow()) {
        // The first window of a run takes the show state its launcher asked
        // for (a shortcut set to start minimised or maximised).
        ShowWindow(handle(), SW_SHOWDEFAULT);
    } else {
        ShowWindow(handle(), IsIconic(handle()) ? SW_RESTORE : SW_SHOW);
    }
    SetForegroundWindow(handle());
    BringWindowToTop(handle());
}

TButton *Win32Form::buttonFor(HWND control) const
{
    auto found = std::find(m_buttons.begin(), m_buttons.end(), control);
    if (found == m_buttons.end())
        return nullptr;
    return m_form.Controls()[std::size_t(found - m_buttons.begin())].get();
}

// Puts the focus back where it was when the form was last left, or on the
// first control in Tab order, as a dialog does.
void Win32Form::focusControl()
{
    HWND target = m_lastFocus && IsChild(handle(), m_lastFocus) && IsWindowEnabled(m_lastFocus)
        ? m_lastFocus
        : GetNextDlgTabItem(handle(), nullptr, FALSE);
    if (target)
        SetFocus(target);
}

// The focused button is the one Enter presses and is drawn as the default
// button, as in a dialog.
LRESULT CALLBACK Win32Form::buttonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR) noexcept
{
    switch (message) {
    case WM_SETFOCUS:
        SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        break;
    case WM_KILLFOCUS:
        SendMessageW(button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

LRESULT CALLBACK Win32Form::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<Win32Form *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->m_window.handle = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<Win32Form *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Destroyed by another hand than the object's: the object is left
        // without a window, and the window without the object.
        self->m_window.handle = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return self->handleMessage(message, wParam, lParam);
    } catch (...) {
        reportFromCallback();
        return 0;
    }
}

LRESULT Win32Form::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            if (TButton *button = buttonFor(reinterpret_cast<HWND>(lParam)))
                button->Click();
            return 0;
        }
        break;
    case DM_GETDEFID: {
        // Asked by the dialog manager on Enter: the focused button, if any.
        HWND focus = GetFocus();
        if (buttonFor(focus))
            return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
        return 0;
    }
    case WM_SYSCOMMAND:
        // The window menu's and the task bar's Close. While a message box is
        // open no form closes, hides or ends the run: the box wants its
        // answer first.
        if ((wParam & 0xFFF0) == SC_CLOSE && m_backend.boxOpen()) {
            m_backend.bringBoxToFront();
            return 0;
        }
        break;
    case WM_CLOSE:
        if (m_backend.boxOpen()) {
            m_backend.bringBoxToFront();
            return 0;
        }
        m_form.Close();
        return 0;
    case WM_FRONTBOX:
        m_backend.bringBoxToFront();
        return 0;
    case WM_WINDOWPOSCHANGED:
        // Raised over the box without being activated (a window manager
        // under Wine does so for Alt+Tab): the box goes back in front.
        if (m_backend.boxOpen() && !IsWindowEnabled(handle())
            && !(reinterpret_cast<const WINDOWPOS *>(lParam)->flags & SWP_NOZORDER) && m_backend.boxBelow(handle()))
            PostMessageW(handle(), WM_FRONTBOX, 0, 0);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(handle(), focus))
                m_lastFocus = focus;
        } else if (m_backend.boxOpen() && !IsWindowEnabled(handle())) {
            // Activated by a way the hook did not see: the box goes in front.
            PostMessageW(handle(), WM_FRONTBOX, 0, 0);
        } else if (!HIWORD(wParam)) {
            focusControl();
        }
        return 0;
    case WM_SETFOCUS:
        focusControl();
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(handle(), &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(systemColour(m_form.Color)));
        return 1;
    }
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(systemColour(m_form.Color)));
    case WM_DPICHANGED: {
        // Moved to a monitor with other pixels per inch: take the size the
        // system proposes and scale the controls and the font to match.
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(handle(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        applyDpi(HIWORD(wParam));
        return 0;
    }
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
    case WM_FONTCHANGE:
        // The message font, the theme or the fonts installed changed: the
        // face each form should have may have too.
        m_backend.refreshFonts();
        break;
    }
    return DefWindowProcW(handle(), message, wParam, lParam);
}

} // namespace
} // namespace forms::win32

namespace forms {

std::unique_ptr<Backend> createBackend()
{
    return std::make_unique<win32::Win32Backend>();
}

} // namespace forms
