#pragma once

// The buttons' fonts: a description's font at a monitor's DPI, made once and
// shared by every form that asks for the same.

#include "forms/Forms.h"

#include <windows.h>

#include <vector>

namespace forms::win32 {

class FontCache {
public:
    FontCache() = default;
    ~FontCache();
    FontCache(const FontCache &) = delete;
    FontCache &operator=(const FontCache &) = delete;

    // The font for a description's font at this many pixels per inch, for a
    // description made at designDpi.
    HFONT font(const TFont &font, UINT dpi, int designDpi);

    // Chooses every font again, after a change of the system's fonts,
    // settings or theme, and makes the ones whose choice changed. Returns
    // the fonts they replace: the caller deletes them once no window uses
    // them any more.
    std::vector<HFONT> chooseAgain();

private:
    struct CachedFont {
        TFont font;
        UINT dpi;
        int designDpi;
        LOGFONTW chosen; // to tell whether a later choice differs
        HFONT handle;
    };
    std::vector<CachedFont> m_fonts;
};

} // namespace forms::win32
