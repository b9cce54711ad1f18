#pragma once

// String holds UTF-16, the system's wide strings, so text passes to and from
// the system without conversion.

#include "forms/System.h"

#include <cstddef>
#include <string>

namespace forms::win32 {

// Valid as long as text is, and unchanged.
inline const wchar_t *wide(const String &text) noexcept
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return reinterpret_cast<const wchar_t *>(text.Utf16().c_str());
}

inline String fromWide(const wchar_t *text, std::size_t length)
{
    return String(std::u16string(reinterpret_cast<const char16_t *>(text), length));
}

} // namespace forms::win32
