#pragma once

#include <QMargins>

#include <functional>
#include <optional>

class QWindow;

// What the window manager says about the frame it puts around a window,
// from the EWMH properties on the X display. On other platforms, what the
// platform says.
namespace FrameExtents {

enum class Answer {
    NoWindowManager, // nothing frames the window: its client area is all of it
    Estimated,       // the window manager said what the frame will be
    NotAnswered,     // a window manager runs but did not say
};

struct Estimate {
    Answer answer;
    QMargins margins;
    // Not answered, but the window manager reports a frame as soon as it
    // frames a window: askStandIn() can tell.
    bool standInAnswers = false;
};

// Asks the window manager what frame it will give this window when mapped
// (_NET_REQUEST_FRAME_EXTENTS), and waits for its answer. For a window that
// is created but not yet mapped; its properties are flushed first, so the
// answer takes its type and decorations into account.
Estimate request(QWindow *window);

// For a window manager that reports frames only once it frames a window
// (kwin): maps a stand-in for the window, with its type, decorations and
// size limits, iconic so that nothing is shown, and returns the frame the
// window manager gives it. The stand-in is gone on return.
std::optional<QMargins> askStandIn(QWindow *window);

// The frame the window manager last set on this window (_NET_FRAME_EXTENTS),
// if it has set one.
std::optional<QMargins> reported(QWindow *window);

// Calls changed() from the event loop whenever the window manager sets the
// window's frame extents, until unwatch().
void watch(QWindow *window, std::function<void()> changed);
void unwatch(QWindow *window);

}
