#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

// Text with value semantics: copies are independent, and the storage goes
// when the last holder lets go. It holds any Unicode text as UTF-16, which is
// what both platforms' interfaces take, and is built from UTF-8 literals.
class String {
public:
    String() = default;
    String(const char *utf8)
        : String(std::string_view(utf8))
    {
    }
    String(std::string_view utf8);
    String(std::u16string utf16)
        : m_text(std::move(utf16))
    {
    }
    String(const char16_t *utf16)
        : m_text(utf16)
    {
    }

    const std::u16string &Utf16() const { return m_text; }
    std::string ToUtf8() const;
    std::size_t Length() const { return m_text.size(); }
    bool IsEmpty() const { return m_text.empty(); }

    String &operator+=(const String &other)
    {
        m_text += other.m_text;
        return *this;
    }
    friend String operator+(String left, const String &right) { return left += right; }
    friend bool operator==(const String &, const String &) = default;

private:
    std::u16string m_text;
};

// The signed decimal form of Value: no padding, no separators, "-" when
// negative.
String IntToStr(std::int32_t Value);

// Every character in lower case. Covers the letters of Latin, Greek and
// Cyrillic scripts; anything else is kept as it is.
String LowerCase(const String &S);

// Every sender passed to an event handler is one of these.
class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject *Sender)>;

// Raised when a form cannot be built from its description. The message names
// the description's source file and line, the control and the offending name.
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
