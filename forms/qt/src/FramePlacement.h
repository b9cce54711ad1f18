#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

#include <functional>

class QWidget;

// Places a top-level widget by its outer frame, the window manager's
// decorations included, so that it maps there in one step.
//
// Each time the widget is shown, before its window is mapped, the window
// manager is asked what frame it will give that window
// (_NET_REQUEST_FRAME_EXTENTS), and the client area is set inside the outer
// frame the layout asks for. With no window manager the client area is the
// whole of it. A window manager that does not answer the request (kwin) is
// given the frame it reported for this window on an earlier showing, or else
// the one it reported for the last window of the same kind, or else the one
// it gives an iconic stand-in for the window; the placement is corrected if
// it reports another for the window itself.
class FramePlacement : public QObject {
public:
    // Given the frame margins, returns the outer frame the widget should have.
    using Layout = std::function<QRect(const QMargins &frame)>;

    FramePlacement(QWidget *widget, Layout layout);
    ~FramePlacement() override;

    // Applies the layout again, for instance after it has changed.
    void apply();

    // Asks the window manager again and places the widget by its answer, for
    // a window that is shown but not yet mapped whose size or size limits
    // changed (a window that cannot be resized may get no resize handles),
    // for instance a dialog that sizes itself as it is shown.
    void askAgain();

    // The frame the window manager gives (or will give) the widget's window
    // on this showing; empty with no window manager.
    QMargins frame() const { return m_frame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepareShowing();
    void checkReported();
    void place();

    QWidget *m_widget;
    Layout m_layout;
    QMargins m_frame;
    // Whether m_frame is what the window manager said for this window, or
    // only a stand-in until it says.
    bool m_frameKnown = true;
    bool m_placing = false;
};
