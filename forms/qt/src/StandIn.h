#pragma once

#include <xcb/xcb.h>

namespace forms::qt {

// For a window manager that tells a window's frame only once it frames the
// window (kwin): an unmapped window that it will frame as it would the real
// one, with the real one's type, decorations and size limits, and its name
// and class for the moment a task bar may list it. It starts iconic, so
// that its frame is never shown. The caller maps it, listens for its
// _NET_FRAME_EXTENTS and destroys it.
xcb_window_t createStandIn(xcb_connection_t *connection, xcb_window_t root, xcb_window_t real);

} // namespace forms::qt
