// Reads a running program's windows from inside Windows, the way UI tests on
// Windows do, and prints them as JSON for the tests that drive the program
// from outside.
//
//   inspect.exe            one command per line on stdin, one JSON line out:
//     windows NAME.exe       top-level windows of processes with that image
//                            name (case-insensitive), each with its controls,
//                            in Z order, the topmost first
//     post HWND MSG WPARAM LPARAM
//                            posts a message to a window, as another program
//                            (the task bar, Task Manager) would
//     foreground HWND        brings a window to the front as the task bar
//                            does for a click on its button
//     raise HWND             puts a window on top without activating it
//     monitor HWND           the rectangle and work area of the window's
//                            monitor
//     dpi                    the DPI this process was given as it started
//                            (the system's) and the DPI of the primary
//                            monitor, which a per-monitor aware program
//                            such as showtime scales its windows by
//     controls HWND          the controls of a window inside a top-level
//                            one (an installer's page), as in "windows"
//     show HWND CMD          ShowWindowAsync(HWND, CMD), as another program
//                            minimising or restoring a window does
//     accessible HWND        what Windows' accessibility interface (MSAA)
//                            says of the window's client object: name,
//                            role, state and default action
//     quit
//
// It stays running so that a test can poll cheaply instead of starting a
// process under Wine for every look.

#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring &w)
{
    if (w.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring wide(const std::string &s)
{
    if (s.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string quoted(const std::wstring &w)
{
    std::string out = "\"";
    for (unsigned char c : utf8(w)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

std::string rect(const RECT &r)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right - r.left,
                  r.bottom - r.top);
    return buf;
}

std::wstring className(HWND w)
{
    wchar_t buf[256];
    int n = GetClassNameW(w, buf, 256);
    return std::wstring(buf, size_t(n > 0 ? n : 0));
}

// WM_GETTEXT goes to the owning thread; a program stuck in a handler must not
// hang the inspector with it.
std::wstring text(HWND w)
{
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length))
        return {};
    std::wstring buf(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXT, length + 1, LPARAM(buf.data()), SMTO_ABORTIFHUNG, 1000,
                             &copied))
        return {};
    buf.resize(copied);
    return buf;
}

std::wstring imageName(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    wchar_t buf[MAX_PATH];
    DWORD size = MAX_PATH;
    std::wstring name;
    if (QueryFullProcessImageNameW(process, 0, buf, &size)) {
        name.assign(buf, size);
        size_t slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos)
            name.erase(0, slash + 1);
    }
    CloseHandle(process);
    return name;
}

const char *boolean(bool b) { return b ? "true" : "false"; }

// Whether a static control with SS_ICON holds an icon (a message box keeps
// one for its icon, empty when it shows none).
bool staticHasIcon(HWND w)
{
    DWORD_PTR icon = 0;
    SendMessageTimeoutW(w, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 1000, &icon);
    return icon != 0;
}

std::string control(HWND child, HWND focus)
{
    LONG style = GetWindowLongW(child, GWL_STYLE);
    RECT r;
    GetWindowRect(child, &r);
    std::string cls = utf8(className(child));
    std::string out = "{\"hwnd\": " + std::to_string(reinterpret_cast<uintptr_t>(child));
    out += ", \"class\": " + quoted(className(child));
    out += ", \"text\": " + quoted(text(child));
    out += ", \"rect\": " + rect(r);
    out += ", \"id\": " + std::to_string(GetDlgCtrlID(child));
    out += ", \"style\": " + std::to_string(static_cast<unsigned long>(style));
    out += std::string(", \"visible\": ") + boolean(IsWindowVisible(child));
    out += std::string(", \"enabled\": ") + boolean(IsWindowEnabled(child));
    out += std::string(", \"tabstop\": ") + boolean(style & WS_TABSTOP);
    out += std::string(", \"focus\": ") + boolean(child == focus);
    if (_wcsicmp(className(child).c_str(), L"Button") == 0) {
        DWORD type = DWORD(style) & BS_TYPEMASK;
        out += std::string(", \"default\": ") + boolean(type == BS_DEFPUSHBUTTON);
    }
    if (_wcsicmp(className(child).c_str(), L"Static") == 0) {
        bool isIcon = (DWORD(style) & SS_TYPEMASK) == SS_ICON;
        out += std::string(", \"icon\": ") + boolean(isIcon && IsWindowVisible(child) && staticHasIcon(child));
    }
    return out + "}";
}

struct Query {
    std::wstring image;
    std::vector<HWND> windows;
};

BOOL CALLBACK collect(HWND w, LPARAM param)
{
    auto *query = reinterpret_cast<Query *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (_wcsicmp(imageName(pid).c_str(), query->image.c_str()) == 0)
        query->windows.push_back(w);
    return TRUE;
}

// A window's controls, in the order the dialog manager walks them with Tab.
std::string controls(HWND w, HWND focus)
{
    std::string out = "[";
    for (HWND child = GetWindow(w, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (out.size() > 1)
            out += ", ";
        out += control(child, focus);
    }
    return out + "]";
}

std::string topLevel(HWND w, HWND foreground)
{
    DWORD pid = 0;
    DWORD thread = GetWindowThreadProcessId(w, &pid);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(thread, &gui);

    RECT outer, client;
    GetWindowRect(w, &outer);
    GetClientRect(w, &client);
    MapWindowPoints(w, nullptr, reinterpret_cast<POINT *>(&client), 2);
    LONG style = GetWindowLongW(w, GWL_STYLE);

    std::string out = "{\"hwnd\": " + std::to_string(reinterpret_cast<uintptr_t>(w));
    out += ", \"pid\": " + std::to_string(pid);
    out += ", \"class\": " + quoted(className(w));
    out += ", \"caption\": " + quoted(text(w));
    out += ", \"rect\": " + rect(outer);
    out += ", \"client\": " + rect(client);
    out += ", \"owner\": " + std::to_string(reinterpret_cast<uintptr_t>(GetWindow(w, GW_OWNER)));
    out += ", \"style\": " + std::to_string(static_cast<unsigned long>(style));
    out += std::string(", \"visible\": ") + boolean(IsWindowVisible(w));
    out += std::string(", \"enabled\": ") + boolean(IsWindowEnabled(w));
    out += std::string(", \"sizeable\": ") + boolean(style & WS_THICKFRAME);
    out += std::string(", \"menu\": ") + boolean(GetMenu(w) != nullptr);
    out += std::string(", \"foreground\": ") + boolean(w == foreground);
    out += std::string(", \"active\": ") + boolean(w == gui.hwndActive);
    out += std::string(", \"iconic\": ") + boolean(IsIconic(w));
    out += ", \"controls\": " + controls(w, gui.hwndFocus);
    return out + "}";
}

std::string windows(const std::wstring &image)
{
    Query query{image, {}};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&query));
    HWND foreground = GetForegroundWindow();
    std::string out = "[";
    for (size_t i = 0; i < query.windows.size(); ++i) {
        if (i)
            out += ", ";
        out += topLevel(query.windows[i], foreground);
    }
    return out + "]";
}

HWND handleFrom(const char *text, char **end)
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text, end, 10)));
}

std::string post(const std::string &arguments)
{
    char *at = nullptr;
    HWND window = handleFrom(arguments.c_str(), &at);
    const auto message = UINT(std::strtoul(at, &at, 0));
    const auto wParam = WPARAM(std::strtoull(at, &at, 0));
    const auto lParam = LPARAM(std::strtoll(at, &at, 0));
    return std::string("{\"ok\": ") + boolean(PostMessageW(window, message, wParam, lParam)) + "}";
}

std::string foreground(const std::string &arguments)
{
    HWND window = handleFrom(arguments.c_str(), nullptr);
    return std::string("{\"ok\": ") + boolean(SetForegroundWindow(window)) + "}";
}

std::string raise(const std::string &arguments)
{
    HWND window = handleFrom(arguments.c_str(), nullptr);
    return std::string("{\"ok\": ")
        + boolean(SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) + "}";
}

std::string monitor(const std::string &arguments)
{
    HWND window = handleFrom(arguments.c_str(), nullptr);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return "{\"error\": \"no monitor\"}";
    return "{\"monitor\": " + rect(info.rcMonitor) + ", \"work\": " + rect(info.rcWork) + "}";
}

// GetDpiForSystem and GetDpiForMonitor are Windows 10's and 8.1's, looked up
// so that the inspector still starts where they are missing; null there.
std::string dpi()
{
    using GetDpiForSystemFn = UINT(WINAPI *)();
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int /* MDT_EFFECTIVE_DPI */, UINT *, UINT *);
    const auto getDpiForSystem = reinterpret_cast<GetDpiForSystemFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto getDpiForMonitor = shcore ? reinterpret_cast<GetDpiForMonitorFn>(
        reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor"))) : nullptr;
    std::string out = "{\"system\": ";
    out += getDpiForSystem ? std::to_string(getDpiForSystem()) : "null";
    UINT x = 0, y = 0;
    const POINT origin{0, 0};
    out += ", \"monitor\": ";
    out += getDpiForMonitor && SUCCEEDED(getDpiForMonitor(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), 0, &x, &y))
        ? std::to_string(y) : "null";
    if (shcore)
        FreeLibrary(shcore);
    return out + "}";
}

// The controls of a window within a top-level one, such as an installer's
// page.
std::string childControls(const std::string &arguments)
{
    HWND window = handleFrom(arguments.c_str(), nullptr);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui);
    return controls(window, gui.hwndFocus);
}

std::string show(const std::string &arguments)
{
    char *at = nullptr;
    HWND window = handleFrom(arguments.c_str(), &at);
    const int command = int(std::strtol(at, &at, 0));
    return std::string("{\"ok\": ") + boolean(ShowWindowAsync(window, command)) + "}";
}

// The window's client object as MSAA gives it to a screen reader.
IAccessible *accessibleOf(HWND window, HRESULT &result)
{
    IAccessible *object = nullptr;
    // __uuidof rather than mingw-w64's IID_IAccessible, which Wine's oleacc
    // answered with E_NOINTERFACE here.
    result = AccessibleObjectFromWindow(window, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                        reinterpret_cast<void **>(&object));
    return SUCCEEDED(result) ? object : nullptr;
}

std::string noObject(HRESULT result)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "{\"error\": \"no accessible object (0x%08lx)\"}",
                  static_cast<unsigned long>(result));
    return buf;
}

std::string takeString(HRESULT result, BSTR text)
{
    std::string out = "null";
    if (SUCCEEDED(result) && text)
        out = quoted(std::wstring(text, SysStringLen(text)));
    SysFreeString(text);
    return out;
}

std::string accessible(const std::string &arguments)
{
    HRESULT found = S_OK;
    IAccessible *object = accessibleOf(handleFrom(arguments.c_str(), nullptr), found);
    if (!object)
        return noObject(found);
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr, action = nullptr;
    const HRESULT named = object->get_accName(self, &name);
    const HRESULT acted = object->get_accDefaultAction(self, &action);
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    object->get_accRole(self, &role);
    object->get_accState(self, &state);
    std::string out = "{\"name\": " + takeString(named, name);
    out += ", \"role\": " + (role.vt == VT_I4 ? std::to_string(role.lVal) : std::string("null"));
    out += ", \"state\": " + (state.vt == VT_I4 ? std::to_string(state.lVal) : std::string("null"));
    out += ", \"default_action\": " + takeString(acted, action) + "}";
    VariantClear(&role);
    VariantClear(&state);
    object->Release();
    return out;
}

} // namespace

int main()
{
    CoInitialize(nullptr);
    char line[1024];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        if (command == "quit")
            break;
        if (command.rfind("windows ", 0) == 0)
            std::fputs(windows(wide(command.substr(8))).c_str(), stdout);
        else if (command.rfind("post ", 0) == 0)
            std::fputs(post(command.substr(5)).c_str(), stdout);
        else if (command.rfind("foreground ", 0) == 0)
            std::fputs(foreground(command.substr(11)).c_str(), stdout);
        else if (command.rfind("raise ", 0) == 0)
            std::fputs(raise(command.substr(6)).c_str(), stdout);
        else if (command.rfind("monitor ", 0) == 0)
            std::fputs(monitor(command.substr(8)).c_str(), stdout);
        else if (command == "dpi")
            std::fputs(dpi().c_str(), stdout);
        else if (command.rfind("controls ", 0) == 0)
            std::fputs(childControls(command.substr(9)).c_str(), stdout);
        else if (command.rfind("show ", 0) == 0)
            std::fputs(show(command.substr(5)).c_str(), stdout);
        else if (command.rfind("accessible ", 0) == 0)
            std::fputs(accessible(command.substr(11)).c_str(), stdout);
        else
            std::fputs("{\"error\": \"unknown command\"}", stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}
