// Checks, from inside the program, the font the Win32 backend gives the
// buttons: a description's Font.Name where the system has it and it suits
// the DPI (a bitmap font only at 96), otherwise the system's message font,
// at Font.Height scaled by DPI / 96. A font handle means nothing to another
// process, so this cannot be read from outside like the rest.
//
// Two forms: showtime's Form1 ("MS Sans Serif") and FontForm, whose
// description names "DejaVu Sans", a scalable font the test machine has.
// Prints what it finds and exits 0 when it is what it should be.

#include "Unit1.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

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

namespace {

struct Found {
    bool any = false;
    bool scalable = false;
};

int CALLBACK note(const LOGFONTW *, const TEXTMETRICW *, DWORD type, LPARAM param)
{
    auto *found = reinterpret_cast<Found *>(param);
    found->any = true;
    found->scalable = found->scalable || !(type & RASTER_FONTTYPE);
    return 1;
}

int screenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The face a form's buttons should have when its description names this one.
std::wstring expectedFace(const wchar_t *named, int dpi)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::wcscpy(wanted.lfFaceName, named);
    Found found;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, note, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    std::printf("\"%ls\" %s\n", named, !found.any ? "absent" : found.scalable ? "present" : "present (bitmap)");
    if (found.any && (found.scalable || dpi == 96))
        return named;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return metrics.lfMessageFont.lfFaceName;
}

int wrongButtons(const wchar_t *caption, const std::wstring &face, int height)
{
    HWND form = FindWindowW(L"FormsWindow", caption);
    if (!form) {
        std::printf("no %ls window\n", caption);
        return 1;
    }
    std::printf("%ls: expecting \"%ls\" at %d\n", caption, face.c_str(), height);
    int wrong = 0;
    for (HWND button = GetWindow(form, GW_CHILD); button; button = GetWindow(button, GW_HWNDNEXT)) {
        LOGFONTW font{};
        HFONT handle = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
        if (!handle || !GetObjectW(handle, sizeof font, &font)) {
            std::printf("  a button has no font of its own\n");
            ++wrong;
            continue;
        }
        std::printf("  button font \"%ls\" at %ld\n", font.lfFaceName, font.lfHeight);
        if (face != font.lfFaceName || font.lfHeight != height)
            ++wrong;
    }
    return wrong;
}

} // namespace

int main()
{
    TApplication application;
    Application->CreateForm(Form1);
    TFontForm *fontForm = nullptr;
    Application->CreateForm(fontForm);
    const int dpi = screenDpi();
    const int height = MulDiv(-11, dpi, 96);
    std::printf("dpi %d\n", dpi);
    const int wrong = wrongButtons(L"Form1", expectedFace(L"MS Sans Serif", dpi), height)
        + wrongButtons(L"FontForm", expectedFace(L"DejaVu Sans", dpi), height);
    return wrong ? 1 : 0;
}
