#pragma once

// Chooses Qt's platform before the application object is made. In a Wayland
// session with XWayland (the default on GNOME and KDE) the program runs on
// X11 through XWayland: a Wayland client cannot place its own windows, and
// the forms' descriptions say where they go. With no XWayland it runs on
// Wayland, where the compositor places them. A platform the user has chosen
// (QT_QPA_PLATFORM) is left alone.
void chooseQtPlatform();

// The forms' only controls are buttons: there is no text to type anywhere,
// so no input method (compose, IBus, Fcitx) is loaded or connected to, even
// one the user has chosen for other programs. Keys still reach the buttons
// and dialogs as they do with one. Before the application object is made.
void doWithoutAnInputMethod();
