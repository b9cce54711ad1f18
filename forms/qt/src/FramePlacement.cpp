#include "FramePlacement.h"

#include "FrameExtents.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <map>

namespace {
// Only for a window manager that will not say a window's frame before it
// maps: the frames it reported last, by kind of window (a dialog's
// decorations may differ from a main window's).
std::map<Qt::WindowType, QMargins> &reportedByKind()
{
    static std::map<Qt::WindowType, QMargins> frames;
    return frames;
}
}

FramePlacement::FramePlacement(QWidget *widget, Layout layout)
    : m_widget(widget)
    , m_layout(std::move(layout))
{
    widget->installEventFilter(this);
    if (widget->isVisible()) {
        if (const auto reported = FrameExtents::reported(widget->windowHandle()))
            m_frame = *reported;
    }
    place();
}

FramePlacement::~FramePlacement()
{
    if (!m_frameKnown)
        FrameExtents::unwatch(m_widget->windowHandle());
}

void FramePlacement::apply()
{
    place();
}

void FramePlacement::place()
{
    if (m_placing)
        return;
    m_placing = true;
    // The client area, inside the frame: Qt asks the window manager to keep
    // it where it is put (static gravity), whatever it decorates it with.
    m_widget->setGeometry(m_layout(m_frame).marginsRemoved(m_frame));
    m_placing = false;
}

void FramePlacement::askAgain()
{
    if (m_widget->isVisible() && m_widget->windowHandle())
        prepareShowing();
}

void FramePlacement::prepareShowing()
{
    QWindow *window = m_widget->windowHandle();
    const FrameExtents::Estimate estimate = FrameExtents::request(window);
    switch (estimate.answer) {
    case FrameExtents::Answer::NoWindowManager:
    case FrameExtents::Answer::Estimated:
        m_frame = estimate.margins;
        m_frameKnown = true;
        break;
    case FrameExtents::Answer::NotAnswered:
        if (const auto reported = FrameExtents::reported(window)) {
            m_frame = *reported;
        } else {
            // A window of the same kind; else what it gives a stand-in; else
            // any window it framed.
            auto &byKind = reportedByKind();
            auto same = byKind.find(m_widget->windowType());
            if (same == byKind.end() && estimate.standInAnswers) {
                if (const auto standIn = FrameExtents::askStandIn(window))
                    same = byKind.emplace(m_widget->windowType(), *standIn).first;
            }
            m_frame = same != byKind.end() ? same->second : byKind.empty() ? QMargins() : byKind.begin()->second;
        }
        if (m_frameKnown)
            FrameExtents::watch(window, [this] { checkReported(); });
        m_frameKnown = false;
        break;
    }
    place();
}

void FramePlacement::checkReported()
{
    const auto reported = FrameExtents::reported(m_widget->windowHandle());
    if (!reported)
        return;
    if (!m_frameKnown)
        FrameExtents::unwatch(m_widget->windowHandle());
    m_frameKnown = true;
    reportedByKind()[m_widget->windowType()] = *reported;
    if (*reported != m_frame) {
        m_frame = *reported;
        place();
    }
}

bool FramePlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Sent after the native window is made and before it is mapped: the
        // moment to ask for its frame and place it.
        if (!m_widget->isWindow() || !m_widget->windowHandle())
            break;
        prepareShowing();
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::WindowActivate:
        // Framing moves the window within its frame; by then the window
        // manager has set the frame it really gave it.
        if (!m_frameKnown && m_widget->isVisible())
            checkReported();
        break;
    default:
        break;
    }
    return false;
}
