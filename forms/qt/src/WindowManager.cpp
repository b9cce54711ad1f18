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
    qApp->installNativeEventFilter(m_questions);
}

// EWMH: a running window manager names a check window on the root, which
// names itself; one left behind by a window manager that has gone does not.
void WindowManager::detect()
{
    xcb_connection_t *c = m_connection;
    const Atoms &atoms = Atoms::get(c);
    m_detected = true;
    m_telling = Telling::None;
    m_name.clear();
    const auto supportedCookie = xcb_get_property(c, false, m_root, atoms.supported, XCB_ATOM_ATOM, 0, 4096);
    const xcb_window_t check = windowIn(xcbProperty(c, m_root, atoms.supportingCheck, XCB_ATOM_WINDOW, 1));
    auto supported = xcbReply(xcb_get_property_reply(c, supportedCookie, nullptr));
    if (check == XCB_WINDOW_NONE)
        return;
    // Asked together: one round trip.
    const auto nameCookie = xcb_get_property(c, false, check, atoms.netWmName, XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
    const xcb_window_t named = windowIn(xcbProperty(c, check, atoms.supportingCheck, XCB_ATOM_WINDOW, 1));
    const auto name = xcbReply(xcb_get_property_reply(c, nameCookie, nullptr));
    if (named != check)
        return;
    if (name)
        m_name.assign(static_cast<const char *>(xcb_get_property_value(name.get())),
                      std::size_t(xcb_get_property_value_length(name.get())));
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

std::optional<QMargins> WindowManager::frameOf(Kind kind) const
{
    const auto known = m_frames.find(kind);
    return known != m_frames.end() ? std::optional(known->second) : std::nullopt;
}

QMargins WindowManager::guessFor(Kind kind) const
{
    // One that restarts (after a crash, or replacing itself) frames as it
    // did before.
    // (Nothing is kept under no name.)
    if (const auto same = m_framesByName.find(m_name); same != m_framesByName.end()) {
        if (const auto known = same->second.find(kind); known != same->second.end())
            return known->second;
    }
    const auto last = m_lastFrames.find(kind);
    if (last != m_lastFrames.end())
        return last->second;
    return m_lastFrames.empty() ? QMargins() : m_lastFrames.begin()->second;
}

void WindowManager::learn(Kind kind, const QMargins &frame)
{
    if (!m_detected)
        detect(); // whose frame it is
    m_frames[kind] = frame;
    m_lastFrames[kind] = frame;
    if (!m_name.empty())
        m_framesByName[m_name][kind] = frame;
}

std::optional<QMargins> WindowManager::reportedFrame(QWindow *window) const
{
    if (!window || !window->handle())
        return std::nullopt;
    return reportedFrame(xcb_window_t(window->winId()));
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
    m_frames.clear();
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
        if (notify->window == m_root && (notify->atom == atoms.supportingCheck || notify->atom == atoms.supported))
            QMetaObject::invokeMethod(this, &WindowManager::managerChanged, Qt::QueuedConnection);
        return false;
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
