#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <cmath>

namespace forms::qt {

// The toolkit's pixels and the display's, screen by screen. The toolkit
// keeps each screen's top-left corner where the display has it and scales
// what lies within the screen from there, by that screen's own factor
// (QT_SCREEN_SCALE_FACTORS may give each its own), rounding a corner and a
// size each on its own.
namespace screen_pixels {

inline QPoint scaled(QPoint p, QPoint origin, qreal by)
{
    return {origin.x() + int(std::lround((p.x() - origin.x()) * by)),
            origin.y() + int(std::lround((p.y() - origin.y()) * by))};
}

inline QSize scaled(QSize s, qreal by)
{
    return {int(std::lround(s.width() * by)), int(std::lround(s.height() * by))};
}

// The screen, in the display's pixels.
inline QRect native(const QScreen *screen)
{
    const QRect logical = screen->geometry();
    return {logical.topLeft(), scaled(logical.size(), screen->devicePixelRatio())};
}

inline QRect toNative(const QRect &logical, const QScreen *screen)
{
    const qreal f = screen->devicePixelRatio();
    return {scaled(logical.topLeft(), screen->geometry().topLeft(), f), scaled(logical.size(), f)};
}

// The screen a point in the display's pixels is on, or else the fallback.
inline QScreen *atNative(QPoint p, QScreen *fallback)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (native(screen).contains(p))
            return screen;
    }
    return fallback;
}

} // namespace screen_pixels
} // namespace forms::qt
