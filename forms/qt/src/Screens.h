#pragma once

#include "Geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <vector>

namespace forms::qt::screens {

// What the arithmetic needs to know of a screen.
inline geometry::Screen facts(const QScreen *screen)
{
    return {screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio()};
}

// Every screen, in the toolkit's order, and what is known of each.
struct All {
    QList<QScreen *> screens = QGuiApplication::screens();
    std::vector<geometry::Screen> facts = [this] {
        std::vector<geometry::Screen> all;
        for (const QScreen *screen : screens)
            all.push_back(screens::facts(screen));
        return all;
    }();
};

// The screen a window with this geometry (the toolkit's pixels) is on as the
// toolkit reckons it, or else the one it was last on.
inline QScreen *of(const QWidget *widget, const QRect &logical)
{
    const All all;
    const int at = geometry::screenAtLogical(logical.center(), all.facts);
    return at >= 0 ? all.screens[at] : widget->screen();
}

// A rectangle in the toolkit's pixels, in the display's, by that rule.
inline QRect toNative(const QWidget *widget, const QRect &logical)
{
    return geometry::toNative(logical, facts(of(widget, logical)));
}

} // namespace forms::qt::screens
