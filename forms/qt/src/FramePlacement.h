#pragma once

#include "WindowManager.h"

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QRectF>

#include <functional>
#include <optional>

class QWidget;

namespace forms::qt {

// Places a top-level widget by its outer frame, the window manager's
// decorations included, so that it maps there in one step: at the layout's
// place on its first showing, where the user left it after that, and always
// within its screen's work area. Worked out in the display's own pixels, so
// that a scaled window is off by no more than the toolkit's rounding.
class FramePlacement : public QObject {
public:
    // Given the frame, returns where the outer frame goes, in display
    // pixels, unrounded (a described value times a fractional scale).
    using Layout = std::function<QRectF(const QMargins &frame)>;

    FramePlacement(QWidget *widget, WindowManager::Kind kind, Layout layout);

    // A new showing of a hidden widget: places it as soon as its frame is
    // known, then calls show(), which maps it. Returns at once; until then
    // the rest of the program goes on.
    void showPlaced(std::function<void()> show);
    // For a window that will be shown soon: asks the window manager for its
    // frame now, if that will have to be asked, so that the answer may be
    // in by the time of showPlaced().
    void askAhead();
    // Drops a showing that has not happened yet.
    void cancel();
    bool showing() const { return m_stage == Stage::WaitingForFrame; }

    // The frame known now: none with no window manager, the one the running
    // one gives this kind, or else a guess, put right once it frames the
    // window. (placeNow() takes it too.)
    void takeKnownFrame();

    // Places the widget now, for one whose showing is already under way, by
    // the frame known for its kind, or else by the best guess, which is
    // corrected if the window manager then reports another.
    void placeNow();

    // To be called before the widget hides: a place or size the user gave it
    // is kept for its next showing.
    void keepUsersPlace();

    // The frame this showing is placed by, in display pixels.
    QMargins frame() const { return m_frame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the window is between the program's showing it and the server's
    // mapping it.
    enum class Stage {
        Hidden,          // hidden by the program (or not yet shown)
        WaitingForFrame, // a showing, or a map to be made again, waits for the frame
        Shown,           // shown by the program, not yet mapped by the server
        // Mapped by the server since the program showed it. A window manager
        // may unmap it after that (to minimise it, or to take it into a frame
        // as it starts); only a map never carried out is the program's to
        // make again.
        Mapped,
    };
    // The one place the stage changes. show is what a showing that waits
    // for its frame does once it is known.
    void enter(Stage stage, std::function<void()> show = {});

    // Places and shows the widget by the frame known for its kind, unless
    // the window manager has to be asked first: then once it has answered.
    void findFrame();
    // After a change of window manager: the window unmapped if it is
    // hidden, a showing never carried out made again, and with none, a
    // window that is up where the toolkit believes it, whatever the one
    // before left undone.
    void matchMapState();
    void place();
    // The window manager has set a frame on a window of the program's.
    void onFramed(XWindow window, const QMargins &frame, XWindow by);

    QWidget *m_widget;
    WindowManager::Kind m_kind;
    Layout m_layout;
    Stage m_stage = Stage::Hidden;
    // What the showing that waits for its frame does then.
    std::function<void()> m_show;
    QMargins m_frame;
    // Whether m_frame is only a guess, to be checked against what the window
    // manager reports once it has framed the window.
    bool m_frameGuessed = false;
    // The client area last set, in the toolkit's pixels: set by anyone else,
    // it was the user (through the window manager).
    std::optional<QRect> m_placed;
    // The outer frame the user gave the window, in display pixels.
    std::optional<QRect> m_usersOuter;
};

} // namespace forms::qt
