#pragma once

#include <functional>

class QWidget;

// What the backend does at start-up to map the main form sooner and stay
// small for the run. docs/performance.md has the measurements behind each.
namespace forms::qt {

// One malloc arena for the toolkit's few threads, which allocate little: it
// keeps the resident set small. Before the toolkit starts any thread.
void useOneMallocArena();

// The forms' only controls are buttons, so there is no text to type: no
// input method (compose, IBus, Fcitx) is loaded or connected to, even one
// the user has chosen for other programs. Keys still reach the buttons and
// dialogs as they do with one. Before the application object is made.
void doWithoutAnInputMethod();

// Joins the accessibility bus whenever the session has one, as GTK programs
// do, rather than only when a screen reader is said to run as the program
// starts: this Qt reads that (the bus's IsEnabled and ScreenReaderEnabled)
// once, and a screen reader started later would find nothing of a program
// already running. A bus that comes up later is still joined when it does.
// Before the application object is made.
void joinTheAccessibilityBusAlways();

// Tells the style that dialog buttons have no icons, so that it never makes
// the standard ones only to have them taken off: making one decodes PNG
// files, and finding the reader for them loads every image-format plugin.
// Before any widget is made, which would otherwise be polished twice.
void leaveIconsOffDialogButtons();

// Calls after() from the event loop once widget's first paint has been
// done.
void atFirstPaint(QWidget *widget, std::function<void()> after);

// Gives back to the system what start-up allocated and freed (parse buffers
// and the like) rather than keep it resident for the run.
void returnFreedMemory();

} // namespace forms::qt
