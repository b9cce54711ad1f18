#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <optional>

class QWindow;

namespace forms::qt {

class FrameQuestions;

// The X window manager, as placing windows needs it: whether one runs, how
// it tells the frame it puts around a window, and the frames it gives each
// kind of window. Frames are in the display's own pixels.
//
// Nothing here waits for the window manager. Questions are sent on the
// toolkit's connection and answered from its event loop; a window manager
// that starts, dies or is replaced is noticed as it happens.
class WindowManager final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Windows that get the same frame from a window manager: a form (a
    // normal, resizable window) or a message dialog (a fixed-size dialog).
    enum class Kind { Form, Dialog };

    enum class Telling {
        None,          // no window manager: a window's client area is all of it
        BeforeMapping, // answers _NET_REQUEST_FRAME_EXTENTS for an unmapped window
        WhenFraming,   // sets _NET_FRAME_EXTENTS only once it frames a window (kwin)
        Never,
    };

    // Null off X11.
    static WindowManager *instance();

    // How the running window manager tells frames. Costs a round trip or two
    // to the X server the first time after a change, none after.
    Telling telling();

    // The frame the running window manager gives this kind of window, once
    // it has said.
    std::optional<QMargins> frameOf(Kind kind);
    // The running one's check window (none if none runs), which names it:
    // what it says is kept under that name.
    xcb_window_t check();
    // For a window manager that has not said: the frame this kind got last,
    // under any window manager, else any frame seen, else none.
    QMargins guessFor(Kind kind) const;
    // Keeps a frame the window manager named by its check window gave a
    // window of this kind (nothing, if that one no longer runs). One that
    // gives another than it gave before has changed its theme: what it gave
    // the other kinds is forgotten too.
    void learn(Kind kind, const QMargins &frame, xcb_window_t by);

    // The frame the window manager has set on this window, if any (a round
    // trip).
    std::optional<QMargins> reportedFrame(xcb_window_t window) const;

    // Whether askFrame() can get an answer from the running window manager.
    bool canAsk();

    // Asks the window manager for the frame it gives (or will give) this
    // window, which has not been mapped on this showing: for one that
    // answers, by _NET_REQUEST_FRAME_EXTENTS; for kwin, by framing an iconic
    // stand-in with the window's type, decorations and size limits. Returns
    // at once. done(frame) follows from the event loop, with nothing if the
    // window manager gave no answer within a short bound or went away in the
    // meantime; it is not called once context has gone. The answer is also
    // learnt for the kind.
    void askFrame(QWindow *window, Kind kind, QObject *context,
                  std::function<void(std::optional<QMargins>)> done);

    // Counts changes of window manager, so that what was learnt under one is
    // not taken for another's.
    unsigned generation() const { return m_generation; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // Another window manager runs now, or none does.
    void changed();
    // The window manager named by its check window has set a frame on one
    // of the program's windows: it framed it, framed it anew (another theme)
    // or answered a question. Sent from the event loop.
    void frameSet(xcb_window_t window, QMargins frame, xcb_window_t by);
    // A frame for this kind is known now.
    void learnt(Kind kind);
    // The running one frames windows otherwise than it did: what it gave
    // the other kinds is to be asked again.
    void restyled();

private:
    explicit WindowManager(xcb_connection_t *connection);
    void detect();
    void managerChanged();

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    bool m_detected = false;
    Telling m_telling = Telling::None;
    // The running one's check window, watched for its going.
    xcb_window_t m_check = XCB_WINDOW_NONE;
    unsigned m_generation = 0;
    FrameQuestions *m_questions;
    std::map<Kind, QMargins> m_frames;     // the running window manager's
    xcb_window_t m_framesBy = XCB_WINDOW_NONE; // its check window
    std::map<Kind, QMargins> m_lastFrames; // any window manager's, latest
};

} // namespace forms::qt
