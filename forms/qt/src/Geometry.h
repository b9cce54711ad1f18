#pragma once

// Where a window goes, as arithmetic alone: the toolkit's pixels and the
// display's, screen by screen, and the client area that puts a window's
// outer frame at a given place in its screen's work area. Nothing here asks
// the window system; the placement gathers the facts and hands them in.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <span>

namespace forms::qt::geometry {

// A screen as the toolkit gives it: its geometry and work area in the
// toolkit's pixels, and its scale factor. The toolkit keeps each screen's
// top-left corner where the display has it and scales what lies within the
// screen from there, by that screen's own factor (QT_SCREEN_SCALE_FACTORS
// may give each its own), rounding a corner and a size each on its own.
struct Screen {
    QRect geometry;
    QRect available;
    qreal ratio = 1;
};

QSize toNative(QSize logical, qreal ratio);
QMargins toNative(const QMargins &logical, qreal ratio);
// The screen itself, in the display's pixels.
QRect native(const Screen &screen);
// A rectangle in the toolkit's pixels on that screen, in the display's.
QRect toNative(const QRect &logical, const Screen &screen);

// The screen a window is on as the toolkit reckons it: the one that holds
// the centre of its geometry in the toolkit's pixels. -1 if none does.
int screenAtLogical(QPoint centre, std::span<const Screen> screens);
// The screen that holds a point in the display's pixels; -1 if none does.
int screenAtNative(QPoint point, std::span<const Screen> screens);

// The outer frame a form's description asks for, in display pixels: its
// place and size are at 96 pixels per inch, which the toolkit scales by the
// window's factor. Unrounded, as a fractional factor makes it.
QRectF describedOuter(const QRect &description, qreal ratio);

// The outer frame of a window of the given size (in the toolkit's pixels)
// and frame (in the display's), centred on the screen.
QRectF centredOuter(QSize logical, const QMargins &frame, const Screen &screen);

struct Placed {
    // Index into the screens, of the one the window goes to.
    int screen = -1;
    // The client area, in the toolkit's pixels.
    QRect client;
};

// Where a window goes whose outer frame is asked to be at outer (display
// pixels, unrounded), framed by frame: onto the screen that holds the
// frame's centre (or else the fallback), kept within that screen's work
// area, its client area inside the frame.
//
// The client area is turned into the toolkit's pixels from the unrounded
// place where the frame was kept, so that the toolkit's own rounding back to
// the display's pixels lands as near it as can be.
Placed place(const QRectF &outer, const QMargins &frame, std::span<const Screen> screens, int fallback);

// Whether a window the server has at one place is where the toolkit believes
// it (both in display pixels), but for the toolkit's rounding: a place that
// its pixels cannot give (an odd one at twice the size) comes back from them
// off by up to half a factor.
bool sameUpToRounding(const QRect &server, const QRect &believed, qreal ratio);

} // namespace forms::qt::geometry
