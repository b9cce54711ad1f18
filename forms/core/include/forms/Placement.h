#pragma once

// Where a backend puts a window, in the screen's own pixels. The rule is the
// same on every platform, so it lives here once.

namespace forms {

struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const ScreenRect &) const = default;
};

// Keeps a window's outer frame within the work area of its screen (the
// screen less its task bars and panels). A frame that lies inside stays
// exactly where it is asked to be. One that does not moves in by the least
// distance that brings it wholly inside; one larger than the work area
// keeps its size and puts its top-left corner at the work area's, so that
// its title bar stays within reach. An empty work area (the platform could
// not tell) leaves the frame as it is.
ScreenRect keepOnScreen(const ScreenRect &frame, const ScreenRect &workArea);

} // namespace forms
