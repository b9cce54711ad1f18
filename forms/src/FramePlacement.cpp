#include "FramePlacement.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {
// Window managers give every normal window the same decorations, so the
// margins of the last framed window are the best guess for the next one.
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
    applyWith(m_widget->isVisible() && m_widget->windowHandle()
                  ? m_widget->windowHandle()->frameMargins()
                  : lastSeenFrame);
}

void FramePlacement::applyWith(const QMargins &frame)
{
    m_used = frame;
    const QRect outer = m_layout(frame);
    // move() places the frame's corner; resize() sets the client area.
    m_widget->move(outer.topLeft());
    m_widget->resize(outer.size().shrunkBy(frame));
}

bool FramePlacement::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::WindowActivate:
        if (watched == m_widget && m_widget->isVisible() && m_widget->windowHandle()) {
            const QMargins frame = m_widget->windowHandle()->frameMargins();
            lastSeenFrame = frame;
            if (frame != m_used)
                applyWith(frame);
        }
        break;
    default:
        break;
    }
    return false;
}
