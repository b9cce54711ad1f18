/*
 * Converts window rectangles between the toolkit's pixels and the display's, and works out the
 * client area for a requested outer frame. The functions keep no state: each result follows from
 * the arguments. A caller gets an unrounded outer frame from describedOuter or centredOuter and
 * passes it to place, which picks the screen, keeps the frame in the work area and converts back.
 */
#include "Geometry.h"

#include "forms/Placement.h"

#include <cmath>
#include <cstdlib>

namespace forms::qt::geometry {

namespace {
QPoint scaled(QPoint p, QPoint origin, qreal by)
{
    // The distance from the origin is scaled, so the origin itself stays put: with origin 1920 and
    // factor 1.5, x 2020 becomes 1920 + 150 = 2070.
    return {origin.x() + int(std::lround((p.x() - origin.x()) * by)),
            origin.y() + int(std::lround((p.y() - origin.y()) * by))};
}

forms::ScreenRect toScreenRect(const QRect &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

QRect toQRect(const forms::ScreenRect &r)
{
    return {r.left, r.top, r.width, r.height};
}

template <class Contains> int firstScreen(std::span<const Screen> screens, Contains contains)
{
    // Where screens overlap, the earlier one in the list wins.
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (contains(screens[i]))
            return int(i);
    }
    return -1;
}
} // namespace

QSize toNative(QSize logical, qreal ratio)
{
    return {int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio))};
}

QMargins toNative(const QMargins &logical, qreal ratio)
{
    return {qRound(logical.left() * ratio), qRound(logical.top() * ratio), qRound(logical.right() * ratio),
            qRound(logical.bottom() * ratio)};
}

QRect native(const Screen &screen)
{
    return {screen.geometry.topLeft(), toNative(screen.geometry.size(), screen.ratio)};
}

QRect toNative(const QRect &logical, const Screen &screen)
{
    // Corner and size round separately, so the far edge can differ from its own scaled place: at
    // 1.5, offset 1 and width 1 give 2 and 2, ending at 4, not 3.
    return {scaled(logical.topLeft(), screen.geometry.topLeft(), screen.ratio), toNative(logical.size(), screen.ratio)};
}

int screenAtLogical(QPoint centre, std::span<const Screen> screens)
{
    return firstScreen(screens, [centre](const Screen &s) { return s.geometry.contains(centre); });
}

int screenAtNative(QPoint point, std::span<const Screen> screens)
{
    return firstScreen(screens, [point](const Screen &s) { return native(s).contains(point); });
}

QRectF describedOuter(const QRect &description, qreal ratio)
{
    return {description.x() * ratio, description.y() * ratio, description.width() * ratio,
            description.height() * ratio};
}

QRectF centredOuter(QSize logical, const QMargins &frame, const Screen &screen)
{
    // The frame is already in display pixels, so it is added after scaling.
    const QSize outer = toNative(logical, screen.ratio).grownBy(frame);
    const QRect area = native(screen);
    return QRectF(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2,
                  outer.width(), outer.height());
}

Placed place(const QRectF &exact, const QMargins &frame, std::span<const Screen> screens, int fallback)
{
    const QRect outer(qRound(exact.x()), qRound(exact.y()), qRound(exact.width()), qRound(exact.height()));
    int index = screenAtNative(outer.center(), screens);
    // The fallback must be a valid index when no screen holds the centre, since it is used
    // unchecked.
    if (index < 0)
        index = fallback;
    const Screen &screen = screens[std::size_t(index)];
    const QRect workArea = toNative(screen.available, screen);
    const QRect kept = toQRect(forms::keepOnScreen(toScreenRect(outer), toScreenRect(workArea)));
    // An unmoved frame keeps its fraction. At 1.5 with origin 0, x 100.5 and a left margin of 2
    // give 102.5 / 1.5, so 68; the rounded 101 would give 69.
    const QRectF target = kept == outer ? exact : QRectF(kept);
    const qreal r = screen.ratio;
    const QPoint origin = screen.geometry.topLeft();
    // Undoes the scaling about an origin; sizes have none and pass 0.
    const auto back = [r](qreal v, int from) { return from + int(std::lround((v - from) / r)); };
    return {index, QRect(back(target.x() + frame.left(), origin.x()), back(target.y() + frame.top(), origin.y()),
                         back(target.width() - frame.left() - frame.right(), 0),
                         back(target.height() - frame.top() - frame.bottom(), 0))};
}

bool sameUpToRounding(const QRect &server, const QRect &believed, qreal ratio)
{
    // At factor 1 nothing is rounded, so places must match exactly; factor 1.5 or 2 allows 1
    // pixel, 3 allows 2.
    const int slack = ratio == 1 ? 0 : int(std::ceil(ratio / 2));
    const auto near = [slack](int a, int b) { return std::abs(a - b) <= slack; };
    return near(server.x(), believed.x()) && near(server.y(), believed.y()) && near(server.width(), believed.width())
        && near(server.height(), believed.height());
}

} // namespace forms::qt::geometry
