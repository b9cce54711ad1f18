// The Win32 backend: each form a top-level window of its own class, each
// button a system BUTTON control, the message dialog MessageBoxW. Keyboard
// navigation is the dialog manager's (IsDialogMessageW); the look of the
// buttons comes from common controls 6, which the manifest asks for.

#include "forms/Backend.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

const wchar_t *wide(const String &text)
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

int systemColour(TColor colour)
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
UINT dpiFor(HWND window)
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

struct FontFound {
    bool any = false;
    bool scalable = false;
};

int CALLBACK noteFont(const LOGFONTW *, const TEXTMETRICW *, DWORD type, LPARAM param)
{
    auto *found = reinterpret_cast<FontFound *>(param);
    found->any = true;
    found->scalable = found->scalable || !(type & RASTER_FONTTYPE);
    return 1;
}

// Whether the system has a font family of this name that draws well at this
// size. A bitmap font (such as the old "MS Sans Serif") has strikes for 96
// pixels per inch only, and is stretched coarsely at any other.
bool fontUsable(const String &name, bool atDesignSize)
{
    if (name.IsEmpty() || name.Length() >= LF_FACESIZE)
        return false;
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::copy(name.Utf16().begin(), name.Utf16().end(), wanted.lfFaceName);
    FontFound found;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, noteFont, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found.any && (found.scalable || atDesignSize);
}

// The description's font at this many pixels per inch, or the system's
// dialog font at that size where the system lacks it.
HFONT createFont(const TFont &font, UINT dpi, int designDpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW face = metrics.lfMessageFont;
    const int height = font.Height ? font.Height : -MulDiv(8, designDpi, 72);
    face.lfHeight = MulDiv(height, int(dpi), designDpi);
    face.lfWidth = 0;
    face.lfWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
    face.lfItalic = (font.Style & fsItalic) != 0;
    face.lfUnderline = (font.Style & fsUnderline) != 0;
    face.lfStrikeOut = (font.Style & fsStrikeOut) != 0;
    face.lfCharSet = DEFAULT_CHARSET;
    if (fontUsable(font.Name, int(dpi) == designDpi)) {
        std::fill(std::begin(face.lfFaceName), std::end(face.lfFaceName), L'\0');
        std::copy(font.Name.Utf16().begin(), font.Name.Utf16().end(), face.lfFaceName);
    }
    return CreateFontIndirectW(&face);
}

class Win32Backend;

class FormWindow final : public forms::FormPeer {
public:
    FormWindow(Win32Backend &backend, TForm &form);
    ~FormWindow() override;
    FormWindow(const FormWindow &) = delete;
    FormWindow &operator=(const FormWindow &) = delete;

    void show() override;
    void hide() override { ShowWindow(m_window, SW_HIDE); }
    bool visible() const override { return IsWindowVisible(m_window); }

    HWND handle() const { return m_window; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK buttonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    int scaled(int value) const { return MulDiv(value, int(m_dpi), m_form.PixelsPerInch); }
    void applyDpi(UINT dpi);
    void focusControl();
    TButton *buttonFor(HWND control) const;

    Win32Backend &m_backend;
    TForm &m_form;
    HWND m_window = nullptr;
    std::vector<HWND> m_buttons; // in Tab order, as the form's controls
    UINT m_dpi = 96;
    HWND m_lastFocus = nullptr;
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
        windowClass.lpfnWndProc = DefWindowProcW; // each window takes its own at creation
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
    }

    ~Win32Backend() override
    {
        UnregisterClassW(FormClassName, GetModuleHandleW(nullptr));
        DestroyIcon(bigIcon);
        DestroyIcon(smallIcon);
        for (const CachedFont &cached : m_fonts)
            DeleteObject(cached.handle);
    }

    // The font for a description's font at this many pixels per inch, made
    // once and shared by every form that asks for the same.
    HFONT font(const TFont &font, UINT dpi, int designDpi)
    {
        for (const CachedFont &cached : m_fonts) {
            const TFont &f = cached.font;
            if (f.Name == font.Name && f.Height == font.Height && f.Style == font.Style && cached.dpi == dpi
                && cached.designDpi == designDpi)
                return cached.handle;
        }
        HFONT handle = createFont(font, dpi, designDpi);
        m_fonts.push_back({font, dpi, designDpi, handle});
        return handle;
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
        auto window = std::make_unique<FormWindow>(*this, form);
        m_windows.push_back(window.get());
        return window;
    }

    void forget(FormWindow *window) { std::erase(m_windows, window); }

    bool isForm(HWND window) const
    {
        return std::any_of(m_windows.begin(), m_windows.end(),
                           [window](const FormWindow *form) { return form->handle() == window; });
    }

    void run(TForm &mainForm) override
    {
        mainForm.Show();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // Tab, Shift+Tab, Space, Enter and Esc in a form are the dialog
            // manager's, as in any Windows dialog.
            HWND root = GetAncestor(message.hwnd, GA_ROOT);
            if (root && isForm(root) && IsDialogMessageW(root, &message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    void terminate() override { PostQuitMessage(0); }

    void showMessage(const String &caption, const String &text) override
    {
        // The box is owned by the form the user is in, so that it stays in
        // front of it, and the system centres it on that form's monitor.
        // MessageBoxW disables only its owner; every other form is disabled
        // here for as long as the box is open, so that none takes input.
        HWND active = GetActiveWindow();
        HWND owner = isForm(active) ? active : nullptr;
        if (!owner) {
            for (FormWindow *form : m_windows) {
                if (form->visible()) {
                    owner = form->handle();
                    break;
                }
            }
        }
        std::vector<HWND> disabled;
        for (FormWindow *form : m_windows) {
            if (form->handle() != owner && IsWindowEnabled(form->handle())) {
                EnableWindow(form->handle(), FALSE);
                disabled.push_back(form->handle());
            }
        }
        // With no form on screen (a failure at start-up) the box is the
        // program's only window and comes to the front by itself.
        MessageBoxW(owner, wide(text), wide(caption),
                    MB_OK | (owner ? MB_APPLMODAL : MB_TASKMODAL | MB_SETFOREGROUND));
        for (HWND form : disabled)
            EnableWindow(form, TRUE);
    }

    // Whether this is the run's first showing of a window, once.
    bool takeFirstShow() { return std::exchange(m_firstShow, false); }

private:
    struct CachedFont {
        TFont font;
        UINT dpi;
        int designDpi;
        HFONT handle;
    };
    std::vector<CachedFont> m_fonts;
    bool m_firstShow = true;
    std::vector<FormWindow *> m_windows;
};

FormWindow::FormWindow(Win32Backend &backend, TForm &form)
    : m_backend(backend)
    , m_form(form)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Created at the description's pixels, then scaled to its monitor, before
    // it is ever shown. WS_EX_CONTROLPARENT lets the dialog manager walk into
    // the form's controls.
    m_window = CreateWindowExW(WS_EX_CONTROLPARENT, FormClassName, wide(form.Caption),
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, form.Left, form.Top, form.Width,
                               form.Height, nullptr, nullptr, instance, nullptr);
    if (!m_window)
        throw std::runtime_error(form.Name.ToUtf8() + ": the window cannot be created (error "
                         + std::to_string(GetLastError()) + ")");
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FormWindow::windowProc));
    // Set on the window as well as its class, so that whatever asks the
    // window for its icons (the taskbar, Alt+Tab, UI automation) gets them.
    SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(backend.bigIcon));
    SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(backend.smallIcon));

    // Created in Tab order: the dialog manager's Tab follows the controls'
    // order among their siblings.
    int id = FirstControlId;
    for (const auto &button : form.Controls()) {
        HWND control = CreateWindowExW(0, L"BUTTON", wide(button->Caption),
                                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, button->Left,
                                       button->Top, button->Width, button->Height, m_window,
                                       reinterpret_cast<HMENU>(INT_PTR(id++)), instance, nullptr);
        if (!control) {
            DestroyWindow(m_window);
            throw std::runtime_error(form.Name.ToUtf8() + "." + button->Name.ToUtf8()
                             + ": the button cannot be created (error " + std::to_string(GetLastError()) + ")");
        }
        SetWindowSubclass(control, &FormWindow::buttonProc, 0, reinterpret_cast<DWORD_PTR>(this));
        m_buttons.push_back(control);
    }
    applyDpi(dpiFor(m_window));
    SetWindowPos(m_window, nullptr, scaled(form.Left), scaled(form.Top), scaled(form.Width), scaled(form.Height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

FormWindow::~FormWindow()
{
    m_backend.forget(this);
    for (HWND button : m_buttons)
        RemoveWindowSubclass(button, &FormWindow::buttonProc, 0);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
}

void FormWindow::applyDpi(UINT dpi)
{
    m_dpi = dpi;
    HFONT font = m_backend.font(m_form.Font, dpi, m_form.PixelsPerInch);
    const auto &controls = m_form.Controls();
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const TButton &button = *controls[i];
        SetWindowPos(m_buttons[i], nullptr, scaled(button.Left), scaled(button.Top), scaled(button.Width),
                     scaled(button.Height), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(m_buttons[i], WM_SETFONT, WPARAM(font), TRUE);
    }
}

void FormWindow::show()
{
    if (m_backend.takeFirstShow()) {
        // The first window of a run takes the show state its launcher asked
        // for (a shortcut set to start minimised or maximised).
        ShowWindow(m_window, SW_SHOWDEFAULT);
    } else {
        ShowWindow(m_window, IsIconic(m_window) ? SW_RESTORE : SW_SHOW);
    }
    SetForegroundWindow(m_window);
    BringWindowToTop(m_window);
}

TButton *FormWindow::buttonFor(HWND control) const
{
    auto found = std::find(m_buttons.begin(), m_buttons.end(), control);
    if (found == m_buttons.end())
        return nullptr;
    return m_form.Controls()[std::size_t(found - m_buttons.begin())].get();
}

// Puts the focus back where it was when the form was last left, or on the
// first control in Tab order, as a dialog does.
void FormWindow::focusControl()
{
    HWND target = m_lastFocus && IsChild(m_window, m_lastFocus) && IsWindowEnabled(m_lastFocus)
        ? m_lastFocus
        : GetNextDlgTabItem(m_window, nullptr, FALSE);
    if (target)
        SetFocus(target);
}

// The focused button is the one Enter presses and is drawn as the default
// button, as in a dialog.
LRESULT CALLBACK FormWindow::buttonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR)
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

LRESULT CALLBACK FormWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *self = reinterpret_cast<FormWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    // Nothing may unwind through the system's message dispatch.
    try {
        return self->handle(message, wParam, lParam);
    } catch (...) {
        if (Application)
            Application->ShowException(std::current_exception());
        return 0;
    }
}

LRESULT FormWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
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
    case WM_CLOSE:
        m_form.Close();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(m_window, focus))
                m_lastFocus = focus;
        } else if (!HIWORD(wParam)) {
            focusControl();
        }
        return 0;
    case WM_SETFOCUS:
        focusControl();
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(m_window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(systemColour(m_form.Color)));
        return 1;
    }
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(systemColour(m_form.Color)));
    case WM_DPICHANGED: {
        // Moved to a monitor with other pixels per inch: take the size the
        // system proposes and scale the controls and the font to match.
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        applyDpi(HIWORD(wParam));
        return 0;
    }
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

} // namespace

namespace forms {

std::unique_ptr<Backend> createBackend()
{
    return std::make_unique<Win32Backend>();
}

} // namespace forms
