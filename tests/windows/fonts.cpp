// Reads, from inside the program, the font the Win32 backend gives the
// buttons: a font handle means nothing to another process, so this cannot
// be read from outside like the rest. It does what its arguments say, in
// order, and prints one JSON line for each "report":
//
//   add=FILE       adds a font file to this process only (FR_PRIVATE)
//   remove=FILE    takes it away again
//   forms          creates showtime's Form1 ("MS Sans Serif"), FontForm
//                  ("DejaVu Sans") and MissingFace ("Absent Face", which no
//                  system has)
//   report         the DPI of Form1's monitor, the system's message font,
//                  and for each form the font its buttons were given (face
//                  and height asked for) and the one the system drew them
//                  with (face, character height, scalable or bitmap)
//   fontchange, settingchange, themechange
//                  sends WM_FONTCHANGE, WM_SETTINGCHANGE (for the non-client
//                  metrics, where the message font is) or WM_THEMECHANGED
//                  to the forms, as the system does to every top-level
//                  window
//
// It exits 0 when every step could be done. What the fonts should be is the
// test's to say.

#include "Unit1.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

class TFontForm : public TForm {
public:
    TButton *Button1 = nullptr;
    void Button1Click(TObject *) {}

    static constexpr char ClassName[] = "TFontForm";
    static constexpr forms::Published<TFontForm> Published[] = {
        {"Button1", &TFontForm::Button1},
        {"Button1Click", &TFontForm::Button1Click},
    };
};

class TMissingFaceForm : public TForm {
public:
    TButton *Button1 = nullptr;
    void Button1Click(TObject *) {}

    static constexpr char ClassName[] = "TMissingFaceForm";
    static constexpr forms::Published<TMissingFaceForm> Published[] = {
        {"Button1", &TMissingFaceForm::Button1},
        {"Button1Click", &TMissingFaceForm::Button1Click},
    };
};

namespace {

std::string utf8(const wchar_t *text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(length > 0 ? length - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return "\"" + out + "\"";
}

std::wstring wide(const char *text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(std::size_t(length > 0 ? length - 1 : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), length);
    return out;
}

// The font the first button of a form was given, and how it is drawn.
std::string buttonFont(const wchar_t *caption)
{
    HWND form = FindWindowW(L"FormsWindow", caption);
    HWND button = form ? GetWindow(form, GW_CHILD) : nullptr;
    HFONT handle = button ? reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)) : nullptr;
    LOGFONTW asked{};
    if (!handle || !GetObjectW(handle, sizeof asked, &asked))
        return "null";
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, handle);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    // Of the same face, every button has the same font.
    bool same = true;
    for (HWND other = button; other; other = GetWindow(other, GW_HWNDNEXT))
        same = same && reinterpret_cast<HFONT>(SendMessageW(other, WM_GETFONT, 0, 0)) == handle;
    return "{\"asked\": " + utf8(asked.lfFaceName) + ", \"height\": " + std::to_string(asked.lfHeight)
        + ", \"drawn\": " + utf8(face)
        + ", \"character_height\": " + std::to_string(metrics.tmHeight - metrics.tmInternalLeading)
        + ", \"scalable\": " + ((metrics.tmPitchAndFamily & TMPF_VECTOR) ? "true" : "false")
        + ", \"all_buttons\": " + (same ? "true" : "false") + "}";
}

// The DPI of the monitor a window is on, which the forms are to be laid out
// at: GetDpiForMonitor (Windows 8.1 on), looked up so that the check still
// starts without it, else the screen's. Not the screen's first: Wine 10 gives
// the screen the DPI the settings say as each process starts, and the
// monitor the DPI they said when the session began.
int monitorDpi(HWND window)
{
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int /* MDT_EFFECTIVE_DPI */, UINT *, UINT *);
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto getDpiForMonitor = shcore ? reinterpret_cast<GetDpiForMonitorFn>(
        reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor"))) : nullptr;
    UINT x = 0, y = 0;
    const bool found = getDpiForMonitor
        && SUCCEEDED(getDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), 0, &x, &y));
    if (shcore)
        FreeLibrary(shcore);
    if (found)
        return int(y);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

void report()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const int dpi = monitorDpi(FindWindowW(L"FormsWindow", L"Form1"));
    std::printf("{\"dpi\": %d, \"message_font\": %s, \"Form1\": %s, \"FontForm\": %s, \"MissingFace\": %s}\n",
                dpi, utf8(metrics.lfMessageFont.lfFaceName).c_str(), buttonFont(L"Form1").c_str(),
                buttonFont(L"FontForm").c_str(), buttonFont(L"MissingFace").c_str());
    std::fflush(stdout);
}

BOOL CALLBACK sendTo(HWND window, LPARAM message) noexcept
{
    const auto *sent = reinterpret_cast<const std::pair<UINT, WPARAM> *>(message);
    SendMessageW(window, sent->first, sent->second, 0);
    return TRUE;
}

void sendToForms(UINT message, WPARAM wParam)
{
    const std::pair<UINT, WPARAM> sent{message, wParam};
    EnumThreadWindows(GetCurrentThreadId(), sendTo, reinterpret_cast<LPARAM>(&sent));
}

} // namespace

int main(int argc, char **argv)
{
    TApplication application;
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step.rfind("add=", 0) == 0) {
            if (!AddFontResourceExW(wide(step.c_str() + 4).c_str(), FR_PRIVATE, nullptr)) {
                std::printf("cannot add %s\n", step.c_str() + 4);
                return 2;
            }
        } else if (step.rfind("remove=", 0) == 0) {
            if (!RemoveFontResourceExW(wide(step.c_str() + 7).c_str(), FR_PRIVATE, nullptr)) {
                std::printf("cannot remove %s\n", step.c_str() + 7);
                return 2;
            }
        } else if (step == "forms") {
            Application->CreateForm(Form1);
            TFontForm *fontForm = nullptr;
            Application->CreateForm(fontForm);
            TMissingFaceForm *missingFaceForm = nullptr;
            Application->CreateForm(missingFaceForm);
        } else if (step == "report") {
            report();
        } else if (step == "fontchange") {
            sendToForms(WM_FONTCHANGE, 0);
        } else if (step == "settingchange") {
            sendToForms(WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS);
        } else if (step == "themechange") {
            sendToForms(WM_THEMECHANGED, 0);
        } else {
            std::printf("unknown step %s\n", step.c_str());
            return 2;
        }
    }
    return 0;
}
