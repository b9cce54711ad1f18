#include "FramePlacement.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {
// Window managers give most windows the same decorations, so the margins of
// the last framed window are the best guess for the next one.
QMargins lastSeenFrame;
}

FramePlacement::FramePlacement(QWidget *widget, Layout layout)
    : m_widget(widget)
    , m_layout(std::move(layout))
{
    widget->installEventFilter(this);
    apply();
}

void FramePlacement::apply()
{
    const QMargins frame = framedMargins();
    if (frame.isNull()) {
        // Not framed (yet), or no window manager. move() places the frame's
        // corner, whatever the margins turn out to be; the size may need
        // correcting once they are known.
        m_used = lastSeenFrame;
        const QRect outer = m_layout(m_used);
        m_widget->move(outer.topLeft());
        m_widget->resize(outer.size().shrunkBy(m_used));
    } else {
        placeFramed(frame);
    }
}

QMargins FramePlacement::framedMargins() const
{
    if (!m_widget->isVisible() || !m_widget->windowHandle())
        return {};
    return m_widget->windowHandle()->frameMargins();
}

void FramePlacement::placeFramed(const QMargins &frame)
{
    // With the margins known, set the client area itself: one request that
    // does not depend on what the toolkit believes the frame to be.
    m_used = frame;
    lastSeenFrame = frame;
    m_widget->setGeometry(m_layout(frame).marginsRemoved(frame));
}

bool FramePlacement::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WindowActivate:
        if (watched == m_widget) {
            // Margins stay empty until the window manager has framed the
            // window; with no window manager the first placement was exact.
            const QMargins frame = framedMargins();
            if (!frame.isNull() && frame != m_used)
                placeFramed(frame);
        }
        break;
    default:
        break;
    }
    return false;
}
