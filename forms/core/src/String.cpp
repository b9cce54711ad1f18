#include "forms/System.h"

#include <cstdio>

namespace {
constexpr char16_t replacement = 0xFFFD;

void appendCodePoint(std::u16string &out, char32_t c)
{
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    }
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}
} // namespace

// Malformed UTF-8 (a stray or missing continuation byte, an overlong form,
// a surrogate) becomes U+FFFD rather than being dropped or misread.
String::String(std::string_view utf8)
{
    m_text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = utf8[i];
        int extra = 0;
        char32_t c = 0, minimum = 0;
        if (lead < 0x80) {
            m_text += char16_t(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07, minimum = 0x10000;
        } else {
            m_text += replacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        for (; j < utf8.size() && j <= i + extra && (static_cast<unsigned char>(utf8[j]) & 0xC0) == 0x80; ++j)
            c = (c << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
        if (j != i + 1 + extra || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            m_text += replacement;
        else
            appendCodePoint(m_text, c);
        i = j;
    }
}

std::string String::ToUtf8() const
{
    std::string out;
    out.reserve(m_text.size());
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        char32_t c = m_text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < m_text.size() && m_text[i + 1] >= 0xDC00 && m_text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (m_text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = replacement; // an unpaired surrogate
        appendUtf8(out, c);
    }
    return out;
}

String IntToStr(std::int32_t Value)
{
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(Value));
    return String(std::string_view(digits, static_cast<std::size_t>(length)));
}

namespace {
char16_t lower(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if (c == 0x130) // capital I with dot above
        return u'i';
    if (c >= 0x100 && c <= 0x137) // Latin Extended-A: capital, small, ...
        return (c & 1) ? c : c + 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177)
        return (c & 1) ? c : c + 1;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) // Greek
        return c + 0x20;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F) // Cyrillic
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}
} // namespace

String LowerCase(const String &S)
{
    std::u16string text = S.Utf16();
    for (char16_t &c : text)
        c = lower(c);
    return String(std::move(text));
}
