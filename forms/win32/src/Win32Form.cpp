// The forms' window class and procedure, the buttons' subclass, and a form's
// place and scale on its monitor. The buttons look as common controls 6 draws
// them, which the executable's manifest asks for.

#include "Win32Form.h"

#include "Win32Backend.h"
#include "Win32MessageBox.h"
#include "Win32Text.h"
#include "forms/Placement.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace forms::win32 {
namespace {

constexpr wchar_t FormClassName[] = L"FormsWindow";

// Controls are numbered from here, clear of IDOK and IDCANCEL: the dialog
// manager sends those for Enter and Esc when no button is focused, and they
// must not press a button.
constexpr int FirstControlId = 100;

int systemColourIndex(TColor colour) noexcept
{
    switch (colour) {
    case clBtnFace: return COLOR_BTNFACE;
    case clBtnText: return COLOR_BTNTEXT;
    case clWindow: return COLOR_WINDOW;
    case clWindowText: return COLOR_WINDOWTEXT;
    }
    return COLOR_BTNFACE;
}

// The pixels per inch of the monitor a window is on. GetDpiForWindow exists
// from Windows 10 1607 on, GetDpiForMonitor (shcore.dll, loaded here so that
// the program still starts without it) from Windows 8.1; before that the
// whole desktop has one, the screen's.
UINT dpiFor(HWND window) noexcept
{
    using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int /* MDT_EFFECTIVE_DPI */, UINT *, UINT *);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow) {
        if (UINT dpi = getDpiForWindow(window))
            return dpi;
    }
    static const auto getDpiForMonitor = [] {
        HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT dpiX = 0, dpiY = 0;
    if (getDpiForMonitor
        && SUCCEEDED(getDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0, &dpiX, &dpiY))
        && dpiY)
        return dpiY;
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : 96;
}

// A system metric at a DPI: GetSystemMetricsForDpi from Windows 10 1607 on,
// else the metric at 96 pixels per inch scaled.
int metricFor(int index, int at96, UINT dpi) noexcept
{
    using GetSystemMetricsForDpiFn = int(WINAPI *)(int, UINT);
    static const auto getSystemMetricsForDpi = reinterpret_cast<GetSystemMetricsForDpiFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    if (getSystemMetricsForDpi) {
        if (int value = getSystemMetricsForDpi(index, dpi))
            return value;
    }
    return MulDiv(at96, int(dpi), 96);
}

// A monitor's work area (the monitor less its task bars);
// empty if the system cannot tell.
forms::ScreenRect workAreaOf(HMONITOR monitor) noexcept
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return {};
    const RECT &area = info.rcWork;
    return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

// Moves and sizes a window to frame, kept within the work area.
void placeWithin(HWND window, const forms::ScreenRect &frame, const forms::ScreenRect &work) noexcept
{
    const forms::ScreenRect placed = forms::keepOnScreen(frame, work);
    SetWindowPos(window, nullptr, placed.left, placed.top, placed.width, placed.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Whether the launcher asked for the first window to be shown without
// taking the activation (a shortcut or a program starting it minimised in
// the background).
bool launchedInactive() noexcept
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (!(startup.dwFlags & STARTF_USESHOWWINDOW))
        return false;
    switch (startup.wShowWindow) {
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
    case SW_MINIMIZE:
    case SW_HIDE:
        return true;
    }
    return false;
}

} // namespace

FormWindowClass::FormWindowClass()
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
    windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                      GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    RegisterClassExW(&windowClass);
    bigIcon = windowClass.hIcon;
    smallIcon = windowClass.hIconSm;
}

FormWindowClass::~FormWindowClass()
{
    UnregisterClassW(FormClassName, GetModuleHandleW(nullptr));
    DestroyIcon(bigIcon);
    DestroyIcon(smallIcon);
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
        m_buttonWindows.push_back(control);
    }
    applyDpi(dpiFor(handle()));
    placeOnScreen();
}

Win32Form::~Win32Form()
{
    m_backend.forget(this);
}

Win32Form::Icons::~Icons()
{
    if (bigIcon)
        DestroyIcon(bigIcon);
    if (smallIcon)
        DestroyIcon(smallIcon);
}

// Puts the form at its description's place scaled to its monitor, kept
// within that monitor's work area (the screen less the task bar), so that
// no part of it is out of reach on a small screen at a high DPI.
// The monitor is the one the window was created on, whose DPI it was scaled
// to: kept within its work area, the window stays on it.
void Win32Form::placeOnScreen()
{
    const forms::ScreenRect wanted{scaled(m_form.Left), scaled(m_form.Top), scaled(m_form.Width),
                                   scaled(m_form.Height)};
    placeWithin(handle(), wanted, workAreaOf(MonitorFromWindow(handle(), MONITOR_DEFAULTTONEAREST)));
}

void Win32Form::applyDpi(UINT dpi)
{
    m_dpi = dpi;
    applyIcons();
    const auto &controls = m_form.Controls();
    for (std::size_t i = 0; i < m_buttonWindows.size(); ++i) {
        const TButton &button = *controls[i];
        SetWindowPos(m_buttonWindows[i], nullptr, scaled(button.Left), scaled(button.Top), scaled(button.Width),
                     scaled(button.Height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    applyFont();
}

// MAINICON made at the sizes the caption and the task bar draw at this DPI,
// from the best image the icon group has, rather than stretched by them from
// the sizes of another DPI.
void Win32Form::applyIcons()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    Icons icons;
    const int bigSize = metricFor(SM_CXICON, 32, m_dpi), smallSize = metricFor(SM_CXSMICON, 16, m_dpi);
    icons.bigIcon = static_cast<HICON>(
        LoadImageW(instance, L"MAINICON", IMAGE_ICON, bigSize, bigSize, LR_DEFAULTCOLOR));
    icons.smallIcon = static_cast<HICON>(
        LoadImageW(instance, L"MAINICON", IMAGE_ICON, smallSize, smallSize, LR_DEFAULTCOLOR));
    // Set on the window, so that whatever asks the window for its icons
    // (the task bar, Alt+Tab, UI automation) gets them; the old ones go
    // once the window no longer uses them.
    SendMessageW(handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icons.bigIcon));
    SendMessageW(handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icons.smallIcon));
    std::swap(m_icons.bigIcon, icons.bigIcon);
    std::swap(m_icons.smallIcon, icons.smallIcon);
}

void Win32Form::applyFont()
{
    HFONT font = m_backend.font(m_form.Font, m_dpi, m_form.PixelsPerInch);
    for (HWND button : m_buttonWindows)
        SendMessageW(button, WM_SETFONT, WPARAM(font), TRUE);
}

void Win32Form::show()
{
    if (m_backend.takeFirstShow()) {
        // The first window of a run takes the show state its launcher asked
        // for (a shortcut set to start minimised or maximised), and stays in
        // the background if it was asked to.
        ShowWindow(handle(), SW_SHOWDEFAULT);
        if (launchedInactive())
            return;
    } else {
        ShowWindow(handle(), IsIconic(handle()) ? SW_RESTORE : SW_SHOW);
    }
    SetForegroundWindow(handle());
    BringWindowToTop(handle());
}

TButton *Win32Form::buttonFor(HWND control) const
{
    auto found = std::find(m_buttonWindows.begin(), m_buttonWindows.end(), control);
    if (found == m_buttonWindows.end())
        return nullptr;
    return m_form.Controls()[std::size_t(found - m_buttonWindows.begin())].get();
}

// Puts the focus back where it was when the form was last left, or on the
// first control in Tab order, as a dialog does.
void Win32Form::restoreFocus()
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
    case BM_CLICK:
        // What another program sends to press a button (automation, voice
        // control, an accessibility Invoke): a form the box blocks does not
        // act, as it does not for a click.
        if (!IsWindowEnabled(GetParent(button)))
            return 0;
        break;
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
    const ModalMessageBox &box = m_backend.messageBox();
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            // Sent or posted by another program to a form the box blocks:
            // nothing runs behind the box.
            if (box.isOpen() || !IsWindowEnabled(handle()))
                return 0;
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
        if ((wParam & 0xFFF0) == SC_CLOSE && box.isOpen()) {
            box.bringToFront();
            return 0;
        }
        // The task bar's minimise and restore, done for a form the box
        // disables too; WM_SIZE then takes the others along.
        if (box.isOpen() && ((wParam & 0xFFF0) == SC_MINIMIZE || (wParam & 0xFFF0) == SC_RESTORE)) {
            ShowWindow(handle(), (wParam & 0xFFF0) == SC_MINIMIZE ? SW_MINIMIZE : SW_RESTORE);
            return 0;
        }
        break;
    case WM_SIZE:
        // While the box is open the forms are one application: minimised
        // together (the box goes with its owner, and must not leave a form
        // up that cannot be used), and restored together with the box in
        // front, however it was done.
        if (box.isOpen()) {
            if (wParam == SIZE_MINIMIZED)
                box.minimiseForms();
            else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
                box.restoreForms();
        }
        break;
    case WM_CLOSE:
        if (box.isOpen()) {
            box.bringToFront();
            return 0;
        }
        m_form.Close();
        return 0;
    case WM_FRONTBOX:
        box.bringToFront();
        return 0;
    case WM_WINDOWPOSCHANGED:
        // Raised over the box without being activated (a window manager
        // under Wine does so for Alt+Tab): the box goes back in front.
        if (box.isOpen() && !IsWindowEnabled(handle())
            && !(reinterpret_cast<const WINDOWPOS *>(lParam)->flags & SWP_NOZORDER) && box.isBelow(handle()))
            PostMessageW(handle(), WM_FRONTBOX, 0, 0);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(handle(), focus))
                m_lastFocus = focus;
        } else if (box.isOpen() && !IsWindowEnabled(handle())) {
            // Activated by a way the hook did not see: the box goes in front.
            PostMessageW(handle(), WM_FRONTBOX, 0, 0);
        } else if (!HIWORD(wParam)) {
            restoreFocus();
        }
        return 0;
    case WM_SETFOCUS:
        restoreFocus();
        return 0;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(handle(), &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(systemColourIndex(m_form.Color)));
        return 1;
    }
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(GetSysColorBrush(systemColourIndex(m_form.Color)));
    case WM_DPICHANGED: {
        // Moved to a monitor with other pixels per inch: take the size the
        // system proposes, kept within that monitor's work area as a form
        // is when it is made, and scale the controls, font and icons to
        // match.
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        placeWithin(handle(),
                    {suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top},
                    workAreaOf(MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST)));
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

Win32Form *formOf(const std::vector<Win32Form *> &forms, HWND window) noexcept
{
    for (Win32Form *form : forms) {
        if (form->handle() == window)
            return form;
    }
    return nullptr;
}

} // namespace forms::win32
