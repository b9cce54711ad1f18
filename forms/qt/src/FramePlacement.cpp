#include "FramePlacement.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {
// Window managers give most windows the same decorations, so the margins of
// the last framed window are the best guess for the next one.
QMargins lastSeenFrame;
}

FramePlacement::FramePlacement(QWidget *widget, Layout layout, Mode mode)
    : m_widget(widget)
    , m_layout(std::move(layout))
    , m_mode(mode)
{
    widget->installEventFilter(this);
    apply();
}

void FramePlacement::apply()
{
    const QMargins frame = framedMargins();
    if (!frame.isNull())
        return placeFramed(frame);
    // Not framed (yet), or no window manager: go by the margins seen last.
    m_used = lastSeenFrame;
    const QRect outer = m_layout(m_used);
    if (m_used.isNull()) {
        // Nothing known: move() places the frame's corner whatever the
        // margins turn out to be; the size is corrected once they are known.
        m_widget->move(outer.topLeft());
        m_widget->resize(outer.size());
    } else {
        m_widget->setGeometry(outer.marginsRemoved(m_used));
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
            if (m_mode == FollowResize && event->type() == QEvent::Resize)
                apply();
            else if (!frame.isNull() && frame != m_used)
                placeFramed(frame);
            // Show comes before the window is mapped: the last chance to use
            // margins learnt from other windows since the first placement.
            else if (frame.isNull() && event->type() == QEvent::Show && m_used != lastSeenFrame)
                apply();
        }
        break;
    default:
        break;
    }
    return false;
}
