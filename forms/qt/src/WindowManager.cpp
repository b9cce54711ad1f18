#include "WindowManager.h"

#include "Atoms.h"
#include "FrameQuestions.h"
#include "Xcb.h"

#include <QGuiApplication>
#include <QWindow>

namespace forms::qt {

namespace {
xcb_window_t windowIn(const XcbReply<xcb_get_property_reply_t> &value)
{
    if (!value || xcb_get_property_value_length(value.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(value.get()));
}
} // namespace

WindowManager *WindowManager::instance()
{
    static WindowManager *const manager = [] {
        xcb_connection_t *c = x11Connection();
        return c ? new WindowManager(c) : nullptr;
    }();
    return manager;
}

WindowManager::WindowManager(xcb_connection_t *c)
    : QObject(qApp)
    , m_connection(c)
    // With one screen, as nearly always, there is one root to watch.
    , m_root(defaultRoot(c))
    , m_questions(new FrameQuestions(c, m_root, this))
{
    // Asked for with the atoms: one round trip.
    const auto rootAttributes = xcb_get_window_attributes(c, m_root);
    Atoms::get(c);
    // A window manager announces itself on the root: listen there, keeping
    // what the toolkit listens for.
    auto attributes = xcbReply(xcb_get_window_attributes_reply(c, rootAttributes, nullptr));
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    qApp->installNativeEventFilter(this);
}

// EWMH: a running window manager names a check window on the root, which
// names itself; one left behind by a window manager that has gone does not.
void WindowManager::detect()
{
    xcb_connection_t *c = m_connection;
    const Atoms &atoms = Atoms::get(c);
    m_detected = true;
    m_telling = Telling::None;
    const auto supportedCookie = xcb_get_property(c, false, m_root, atoms.supported, XCB_ATOM_ATOM, 0, 4096);
    const xcb_window_t check = windowIn(xcbProperty(c, m_root, atoms.supportingCheck, XCB_ATOM_WINDOW, 1));
    auto supported = xcbReply(xcb_get_property_reply(c, supportedCookie, nullptr));
    if (check == XCB_WINDOW_NONE)
        return;
    if (windowIn(xcbProperty(c, check, atoms.supportingCheck, XCB_ATOM_WINDOW, 1)) != check)
        return;
    if (check != m_check) {
        m_check = check;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, check, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }
    m_telling = Telling::Never;
    if (!supported)
        return;
    const auto *begin = static_cast<const xcb_atom_t *>(xcb_get_property_value(supported.get()));
    const auto *end = begin + xcb_get_property_value_length(supported.get()) / sizeof(xcb_atom_t);
    for (const auto *it = begin; it != end; ++it) {
        if (*it == atoms.requestFrameExtents) {
            m_telling = Telling::BeforeMapping;
            return;
        }
        if (*it == atoms.frameExtents)
            m_telling = Telling::WhenFraming;
    }
}

WindowManager::Telling WindowManager::telling()
{
    if (!m_detected)
        detect();
    return m_telling;
}

std::optional<QMargins> WindowManager::frameOf(Kind kind)
{
    if (m_framesBy == XCB_WINDOW_NONE || m_framesBy != check())
        return std::nullopt;
    const auto known = m_frames.find(kind);
    return known != m_frames.end() ? std::optional(known->second) : std::nullopt;
}

xcb_window_t WindowManager::check()
{
    if (!m_detected)
        detect();
    return m_telling == Telling::None ? xcb_window_t(XCB_WINDOW_NONE) : m_check;
}

QMargins WindowManager::guessFor(Kind kind) const
{
    // Most often the same one, restarted (after a crash, or replacing
    // itself), which frames as it did before.
    const auto last = m_lastFrames.find(kind);
    if (last != m_lastFrames.end())
        return last->second;
    return m_lastFrames.empty() ? QMargins() : m_lastFrames.begin()->second;
}

void WindowManager::learn(Kind kind, const QMargins &frame, xcb_window_t by)
{
    if (by == XCB_WINDOW_NONE || by != check())
        return; // a dead one's
    if (m_framesBy != by) {
        m_frames.clear();
        m_framesBy = by;
    }
    if (const auto known = m_frames.find(kind); known != m_frames.end() && known->second != frame) {
        m_frames.clear();
        emit restyled();
    }
    m_frames[kind] = frame;
    m_lastFrames[kind] = frame;
    emit learnt(kind);
}

std::optional<QMargins> WindowManager::reportedFrame(xcb_window_t window) const
{
    auto value = xcbProperty(m_connection, window, Atoms::get(m_connection).frameExtents, XCB_ATOM_CARDINAL, 4);
    if (!value || xcb_get_property_value_length(value.get()) < 16)
        return std::nullopt;
    // left, right, top, bottom
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(value.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

bool WindowManager::canAsk()
{
    const Telling how = telling();
    return !m_questions->unanswered() && (how == Telling::BeforeMapping || how == Telling::WhenFraming);
}

void WindowManager::askFrame(QWindow *window, Kind kind, QObject *context,
                             std::function<void(std::optional<QMargins>)> done)
{
    m_questions->ask(telling(), window, kind, context, std::move(done));
}

void WindowManager::managerChanged()
{
    m_detected = false;
    ++m_generation;
    // Those waiting on the old one ask again, or go on without.
    m_questions->dropAll();
    emit changed();
}

bool WindowManager::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    const Atoms &atoms = Atoms::get(m_connection);
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (notify->window == m_root && (notify->atom == atoms.supportingCheck || notify->atom == atoms.supported)) {
            // Whoever writes frames from now on is asked anew.
            m_detected = false;
            QMetaObject::invokeMethod(this, &WindowManager::managerChanged, Qt::QueuedConnection);
            return false;
        }
        if (notify->atom != atoms.frameExtents || notify->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        // Only the program's own windows tell it of their properties. Read
        // now (a round trip), with the window manager that runs as it was
        // set; handed on from the event loop, not from within the toolkit's
        // event handling. A frame is set on a window the window manager
        // frames, or is asked about; one the program has hidden, it lets go
        // of (openbox then sets no frame).
        const xcb_window_t by = check();
        const bool asked = m_questions->asked(notify->window);
        if (by == XCB_WINDOW_NONE)
            return asked;
        const auto attributesCookie = xcb_get_window_attributes(m_connection, notify->window);
        const auto frame = reportedFrame(notify->window);
        const auto attributes = xcbReply(xcb_get_window_attributes_reply(m_connection, attributesCookie, nullptr));
        if (frame && attributes && (asked || attributes->map_state != XCB_MAP_STATE_UNMAPPED))
            QMetaObject::invokeMethod(
                this, [this, window = notify->window, frame = *frame, by] { emit frameSet(window, frame, by); },
                Qt::QueuedConnection);
        return m_questions->isStandIn(notify->window); // (no window of the toolkit's)
    }
    case XCB_DESTROY_NOTIFY:
        if (m_check != XCB_WINDOW_NONE && reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window == m_check) {
            m_check = XCB_WINDOW_NONE;
            QMetaObject::invokeMethod(this, &WindowManager::managerChanged, Qt::QueuedConnection);
        }
        return false;
    default:
        return false;
    }
}

} // namespace forms::qt
