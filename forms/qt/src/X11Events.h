#pragma once

#include <QtGlobal>

// What the rest of the backend asks of the X server. Only the X11 files
// (this one's source, WindowManager, ModalInput) see xcb.
namespace forms::qt {

// The layer's one look at the X events, before the toolkit's: what the
// window manager does, and the input that comes while the dialog is open.
// Installed once, on X11 only.
void installX11Events();

// Whether the display publishes an accessibility bus (AT_SPI_BUS on the root
// window), which is how Qt finds a screen reader when the program has no
// session bus of its own, for instance when it runs as root. False off X11.
// Asked before the toolkit's connection exists, on one of its own for two
// round trips.
bool displayHasAccessibilityBus();

// Whether Caps Lock is among a key event's native modifiers (X's key state).
bool capsLockIn(quint32 nativeModifiers);

} // namespace forms::qt
