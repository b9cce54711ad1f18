#include "Win32Fonts.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <type_traits>
#include <utility>

namespace forms::win32 {
namespace {

// The scalable face for any face the system cannot draw well at a size: a
// bitmap face without a strike for it, or a face it does not have. It is
// drawn to match "MS Sans Serif", whose strikes are made for 96 pixels per
// inch, and Windows has shipped it since Windows 2000.
constexpr wchar_t ScalableFallback[] = L"Microsoft Sans Serif";

// What the enumeration of one face name found.
struct FaceSearch {
    LONG height; // as in LOGFONT: negative for the character height
    bool scalable = false;
    bool strikeOfHeight = false;
};

// Called once for each scalable face of the name, and once for each size of
// a bitmap face.
int CALLBACK noteFace(const LOGFONTW *, const TEXTMETRICW *metrics, DWORD type, LPARAM param) noexcept
{
    auto *search = reinterpret_cast<FaceSearch *>(param);
    if (!(type & RASTER_FONTTYPE)) {
        search->scalable = true;
    } else {
        const LONG height = search->height < 0 ? metrics->tmHeight - metrics->tmInternalLeading : metrics->tmHeight;
        search->strikeOfHeight = search->strikeOfHeight
            || height == (search->height < 0 ? -search->height : search->height);
    }
    return 1;
}

// Whether the system draws this face well at this height: a scalable face at
// any, a bitmap face only at a size it has a strike for (any other is its
// nearest strike stretched, coarsely).
bool faceFits(const wchar_t *name, LONG height) noexcept
{
    const std::size_t length = std::wcslen(name);
    if (length == 0 || length >= LF_FACESIZE)
        return false;
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::wmemcpy(wanted.lfFaceName, name, length);
    FaceSearch search{height};
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, noteFace, reinterpret_cast<LPARAM>(&search), 0);
    ReleaseDC(nullptr, screen);
    return search.scalable || search.strikeOfHeight;
}

void setFaceName(LOGFONTW &font, const wchar_t *name) noexcept
{
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0');
    std::wmemcpy(font.lfFaceName, name, std::min<std::size_t>(std::wcslen(name), LF_FACESIZE - 1));
}

// A description's font at this DPI: its face where the system draws it well
// at the size, else the scalable fallback, else the system's message font;
// always at the description's height scaled.
LOGFONTW chooseFont(const TFont &font, UINT dpi, int designDpi) noexcept
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW chosen = metrics.lfMessageFont;
    const int height = font.Height ? font.Height : -MulDiv(8, designDpi, 72);
    chosen.lfHeight = MulDiv(height, int(dpi), designDpi);
    chosen.lfWidth = 0;
    chosen.lfWeight = (font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
    chosen.lfItalic = (font.Style & fsItalic) != 0;
    chosen.lfUnderline = (font.Style & fsUnderline) != 0;
    chosen.lfStrikeOut = (font.Style & fsStrikeOut) != 0;
    chosen.lfCharSet = DEFAULT_CHARSET;

    wchar_t named[LF_FACESIZE] = {};
    const std::u16string &name = font.Name.Utf16();
    if (name.size() < LF_FACESIZE)
        std::copy(name.begin(), name.end(), named);
    if (faceFits(named, chosen.lfHeight)) {
        setFaceName(chosen, named);
        return chosen;
    }
    if (faceFits(ScalableFallback, chosen.lfHeight))
        setFaceName(chosen, ScalableFallback);
    return chosen;
}

bool sameFont(const LOGFONTW &a, const LOGFONTW &b) noexcept
{
    return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic
        && a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfQuality == b.lfQuality
        && std::wcsncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

} // namespace

FontCache::~FontCache()
{
    for (const CachedFont &cached : m_fonts)
        DeleteObject(cached.handle);
}

HFONT FontCache::font(const TFont &font, UINT dpi, int designDpi)
{
    for (const CachedFont &cached : m_fonts) {
        const TFont &f = cached.font;
        if (f.Name == font.Name && f.Height == font.Height && f.Style == font.Style && cached.dpi == dpi
            && cached.designDpi == designDpi)
            return cached.handle;
    }
    // All that can throw comes first, so that a font made is kept.
    CachedFont made{font, dpi, designDpi, chooseFont(font, dpi, designDpi), nullptr};
    m_fonts.reserve(m_fonts.size() + 1);
    made.handle = CreateFontIndirectW(&made.chosen);
    static_assert(std::is_nothrow_move_constructible_v<CachedFont>);
    m_fonts.push_back(std::move(made));
    return m_fonts.back().handle;
}

std::vector<HFONT> FontCache::chooseAgain()
{
    std::vector<HFONT> replaced;
    replaced.reserve(m_fonts.size());
    for (CachedFont &cached : m_fonts) {
        const LOGFONTW chosen = chooseFont(cached.font, cached.dpi, cached.designDpi);
        if (sameFont(chosen, cached.chosen))
            continue;
        if (HFONT handle = CreateFontIndirectW(&chosen)) {
            replaced.push_back(std::exchange(cached.handle, handle));
            cached.chosen = chosen;
        }
    }
    return replaced;
}

} // namespace forms::win32
