#pragma once

namespace forms::qt {

// Chooses Qt's platform plugin before the application object is made. In a
// Wayland session with XWayland (the default on GNOME and KDE) the program
// runs on X11 through XWayland: a Wayland client cannot place its own
// windows, and the forms' descriptions say where they go. With no XWayland
// it runs on Wayland, where the compositor places them. A platform the user
// has chosen (QT_QPA_PLATFORM) is left alone.
void choosePlatformPlugin();

} // namespace forms::qt
