#pragma once

namespace forms::qt {

// The layer's one look at the X events, before the toolkit's: what the
// window manager does, and the input that comes while the dialog is open.
// Installed once, on X11 only.
void installX11Events();

} // namespace forms::qt
