// The plain Win32 program the benchmark compares showtime with on Windows:
// the same two windows, buttons and message box, written directly on
// CreateWindowExW, BUTTON controls and MessageBoxW, with nothing in between.

#include <windows.h>

#include <string>

namespace {

int count = 3;
std::wstring last = L"Quendal";
HWND form1, form2;

// The identifiers are handed to each button at creation and come back in the low word of
// WM_COMMAND's wParam, so both windows can share the same cases.
enum { CallId = 1, LastId, ShowId };

// Task-modal with no owner: every window of the thread is disabled while it is open.
void message(const std::wstring &text)
{
    MessageBoxW(nullptr, text.c_str(), L"baseline", MB_OK | MB_TASKMODAL);
}

LRESULT CALLBACK formProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_COMMAND:
        if (HIWORD(wp) == BN_CLICKED) {
            // Both windows run this procedure, so the handle tells them apart: a click in form1
            // records Form1, a click in the other window Form2.
            const wchar_t *name = w == form1 ? L"Form1" : L"Form2";
            switch (LOWORD(wp)) {
            case CallId:
                last = name;
                // Raised before the text is built, so the first click reports 4, not the starting
                // 3.
                ++count;
                message(L"This procedure has called " + std::to_wstring(count) + L" time(s).");
                return 0;
            case LastId:
                message(last);
                return 0;
            case ShowId:
                ShowWindow(form2, SW_SHOW);
                SetForegroundWindow(form2);
                return 0;
            }
        }
        break;
    case WM_CLOSE:
        // Form2 is hidden rather than destroyed, which keeps its handle valid for the next Show
        // Form2 click.
        if (w == form2) {
            ShowWindow(w, SW_HIDE);
            return 0;
        }
        DestroyWindow(w);
        return 0;
    case WM_DESTROY:
        // Only the main window's destruction posts WM_QUIT; its 0 travels in the loop's last
        // message to become the exit code.
        if (w == form1)
            PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

HWND form(const wchar_t *caption, int x, int y)
{
    // Without WS_VISIBLE the window stays hidden until ShowWindow. The class must already be
    // registered, or creation fails and returns null.
    return CreateWindowExW(WS_EX_CONTROLPARENT, L"BaselineForm", caption, WS_OVERLAPPEDWINDOW, x, y, 696,
                           480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void button(HWND parent, const wchar_t *caption, int id, int x, int y, int width)
{
    HWND b = CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x, y,
                             width, 33, parent, reinterpret_cast<HMENU>(INT_PTR(id)),
                             GetModuleHandleW(nullptr), nullptr);
    SendMessageW(b, WM_SETFONT, WPARAM(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = formProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"BaselineForm";
    RegisterClassExW(&wc);

    form1 = form(L"Form1", 192, 114);
    button(form1, L"call showTime", CallId, 360, 216, 113);
    button(form1, L"Last user", LastId, 360, 256, 113);
    button(form1, L"Show Form2", ShowId, 488, 216, 105);
    form2 = form(L"Form2", 135, 184);
    button(form2, L"call showTime", CallId, 400, 240, 97);
    button(form2, L"lastUser", LastId, 400, 280, 97);

    ShowWindow(form1, show);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Key messages usually go to the focused button, so GA_ROOT climbs to its top-level
        // window, which IsDialogMessageW needs to move the focus on Tab. A message it has handled
        // must not be dispatched again.
        HWND top = GetAncestor(msg.hwnd, GA_ROOT);
        if (top && IsDialogMessageW(top, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}
