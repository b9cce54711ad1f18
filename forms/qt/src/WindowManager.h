#pragma once

#include <QDeadlineTimer>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include <map>
#include <optional>

struct xcb_connection_t;
struct xcb_property_notify_event_t;

namespace forms::qt {

// An X window's or atom's id, as xcb has them; 0 is none.
using XWindow = quint32;
using XAtom = quint32;

// The X window manager, as placing windows needs it: whether one runs, and
// the frame it gives each kind of window, in the display's own pixels.
//
// Who runs is read as the program starts and each time it changes, from the
// event filter that hears of it; everything else here answers from what was
// read then. Frames are learnt from every _NET_FRAME_EXTENTS the running
// window manager sets on a window of the program's, and are forgotten when
// it goes, so a dead one's are never taken for the next one's. It is asked
// only for a kind it has not framed yet: questions go out on the toolkit's
// connection and are answered from its event loop.
class WindowManager final : public QObject {
    Q_OBJECT

public:
    // Windows that get the same frame: a form (a normal, resizable window)
    // or a message dialog (a fixed-size dialog).
    enum class Kind { Form, Dialog };

    // Null off X11.
    static WindowManager *instance();

    // Whether a window manager runs, or has claimed the screen and is
    // starting.
    bool running() const { return m_how != How::None; }
    // The frame the running one gives this kind, once it has told; none
    // with no window manager.
    std::optional<QMargins> knownFrame(Kind kind) const;
    // For a kind it will not tell: what that kind got last, under any.
    QMargins guessFor(Kind kind) const;

    // Whether a window is asked about ahead of its showing, or for a
    // showing that waits.
    enum class When { Ahead, Now };
    // Unless the frame is known, or the running one cannot be asked, asks
    // it about this (unmapped) window and returns true: answered(kind)
    // follows, when it tells or after a short bound. One question a kind.
    bool ask(QWindow *window, Kind kind, When when);
    // A question already out may have been answered on the window before
    // the event loop has handed the news on: reads it off now (a round
    // trip).
    void readAnswer(Kind kind);

    // How a frame was told: in answer to a question about an unmapped
    // window, or by framing a window.
    enum class Told { Answer, Framing };
    // Keeps a frame that the window manager named by its check window gave
    // a window of this kind (nothing, if that one no longer runs). Another
    // frame than before for the same kind is another theme: the others are
    // forgotten too. A framing other than its answer for the kind shows
    // that its answers are not to be believed.
    void learn(Kind kind, const QMargins &frame, XWindow by, Told told);

    // Requests on the program's own windows, for what a window manager that
    // died left undone.
    //
    // What the server has of a window: whether it is mapped, and its client
    // area in display pixels. None if it does not say (one round trip).
    struct ServerState {
        bool mapped;
        QRect client;
    };
    std::optional<ServerState> serverState(WId window) const;
    // Withdraws a window as the toolkit withdraws one it hides.
    void withdraw(WId window);
    // Marks a window normal that was left marked iconic (a round trip).
    void markNormal(WId window);
    // Sends a window to a client area in display pixels, and maps it above
    // the others or leaves its mapping as it is.
    enum class Map { AsIs, Above };
    void configure(WId window, const QRect &client, Map map);

    // What it hears of X (from X11Events): a property changed, and
    // whether the toolkit is not to see that (a stand-in's, which it does
    // not know); a window destroyed.
    bool propertyChanged(const xcb_property_notify_event_t &notify);
    void destroyed(XWindow window);

signals:
    // Another window manager runs now, or none does. Questions to the old
    // one are dropped.
    void changed();
    // The window manager named by its check window by has set a frame on
    // one of the program's windows (framed it, framed it anew, or answered).
    void framed(XWindow window, QMargins frame, XWindow by);
    // The question about this kind has ended: answered, or given up.
    void answered(Kind kind);
    // The running one frames windows otherwise than it did.
    void restyled();

private:
    // How the running window manager tells a frame.
    enum class How {
        None,          // none runs
        Starting,      // one has claimed the screen and not yet said who it is
        BeforeMapping, // answers _NET_REQUEST_FRAME_EXTENTS (most)
        WhenFraming,   // sets _NET_FRAME_EXTENTS once it frames a window (kwin):
                       // asked by framing a stand-in
        Never,
    };
    // Whether the running one's answers are what it then frames by. Found
    // out from what it does: mutter 44 and later answer zeros, since their
    // title bars are drawn by a client of their own, which has drawn none
    // for a window not yet mapped, and frame by 39 px at the top.
    enum class Answers {
        Unchecked, // believed, except zeros, which a stand-in is framed to check
        True,      // a stand-in was framed as it answered: believed
        False,     // it framed otherwise than it answered: asked with stand-ins
    };
    struct Question {
        XWindow window; // the real window, a stand-in, or none yet
        XWindow real;
        bool standIn;
        QDeadlineTimer bound;
        // Given up on, and kept only so that an answer that comes late
        // is still taken.
        bool givenUp = false;
        // An answer that a stand-in's framing is to check: believed if that
        // does not come within the bound.
        std::optional<QMargins> unchecked;
        // Asked ahead of any showing: a dialog's stand-in may wait for a
        // form to be shown.
        bool ahead;
    };

    explicit WindowManager(xcb_connection_t *connection);
    // Reads who runs (two round trips).
    void detect();
    void put(const Question &question);
    // Makes and maps the stand-in a question is asked with, or leaves it
    // to wait (with no bound) for a form to be transient for.
    void putStandIn(Question &question, Kind kind, When when);
    // How long a question just put waits.
    QDeadlineTimer bound() const;
    void tick();
    void end(Kind kind);
    // The question put with this window (the real one or a stand-in), if any.
    std::map<Kind, Question>::iterator questionOn(XWindow window);
    void frameExtentsSet(XWindow window, const QMargins &frame, XWindow by);
    void managerChanged();

    xcb_connection_t *m_connection;
    XWindow m_root;
    // ICCCM's WM_Sn: owned by the window manager of screen n, from the
    // moment it claims the screen.
    XAtom m_screenManager = 0;
    How m_how = How::None;
    // The running one's check window, watched for its going.
    XWindow m_check = 0;
    // The frames it gives.
    std::map<Kind, QMargins> m_frames;
    std::map<Kind, QMargins> m_lastFrames;
    // What it answered for each kind, to be held against its framings.
    std::map<Kind, QMargins> m_answered;
    Answers m_answers = Answers::Unchecked;
    std::map<Kind, Question> m_questions;
    // The running one let a question go unanswered: each more would cost
    // the whole bound, so it is not asked again until it tells a frame or
    // another one runs.
    bool m_leftUnanswered = false;
    // Until when questions wait for a window manager that has just taken
    // over (none at first: one that ran before the program is up).
    QDeadlineTimer m_startingBound;
    QTimer m_ticks;
};

} // namespace forms::qt
