#pragma once

#include <xcb/xcb.h>

namespace forms::qt {

// For a window manager that tells a window's frame only once it frames the
// window (kwin): an unmapped window that it will frame as it would the real
// one, with the real one's type, decorations, size limits, name and class.
// It starts iconic, far off the screen and kept off task bars and pagers,
// so that nobody sees it. The caller maps it, listens for its
// _NET_FRAME_EXTENTS and destroys it.
xcb_window_t createStandIn(xcb_connection_t *connection, xcb_window_t root, xcb_window_t real);

} // namespace forms::qt
