#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

#include <functional>

class QWidget;

// Places a top-level widget by its outer frame. The window manager's frame
// is only known once the window has been framed, so the widget is placed with
// the margins seen last on any window, and placed again should its own turn
// out different.
class FramePlacement : public QObject {
public:
    // Given the frame margins, returns the outer frame the widget should have.
    using Layout = std::function<QRect(const QMargins &frame)>;

    // With FollowResize the widget is placed again whenever its size changes,
    // for a layout that depends on it (a dialog that sizes itself on show).
    enum Mode { KeepPlace, FollowResize };

    FramePlacement(QWidget *widget, Layout layout, Mode mode = KeepPlace);

    // Applies the layout again, for instance after it has changed.
    void apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMargins framedMargins() const;
    void placeFramed(const QMargins &frame);

    QWidget *m_widget;
    Layout m_layout;
    Mode m_mode;
    QMargins m_used;
};
