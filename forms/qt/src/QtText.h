#pragma once

#include "forms/System.h"

#include <QString>

namespace forms::qt {

// String and QString both hold UTF-16: the text is copied, not converted.
inline QString toQString(const String &text)
{
    return QString::fromUtf16(text.Utf16().data(), qsizetype(text.Utf16().size()));
}

} // namespace forms::qt
