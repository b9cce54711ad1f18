#include "WindowManager.h"

#include "X11.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstring>
#include <iterator>

namespace {

// A window manager answers at once, and one that is busy would map the
// window no sooner than it answers. The bound only keeps a window from
// waiting for one that will never answer.
constexpr int answerBoundMs = 2000;

enum Atom {
    SupportingCheck,
    Supported,
    RequestFrameExtents,
    FrameExtents,
    WindowType,
    MotifHints,
    NetWmName,
    ClientLeader,
    AtomCount
};

xcb_atom_t atoms[AtomCount];

XcbReply<xcb_get_property_reply_t> propertyValue(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name,
                                             xcb_atom_t type, uint32_t length)
{
    return xcbReply(xcb_get_property_reply(c, xcb_get_property(c, false, window, name, type, 0, length), nullptr));
}

xcb_window_t windowIn(const XcbReply<xcb_get_property_reply_t> &value)
{
    if (!value || xcb_get_property_value_length(value.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(value.get()));
}

std::optional<QMargins> extentsOf(xcb_connection_t *c, xcb_window_t window)
{
    auto value = propertyValue(c, window, atoms[FrameExtents], XCB_ATOM_CARDINAL, 4);
    if (!value || xcb_get_property_value_length(value.get()) < 16)
        return std::nullopt;
    // left, right, top, bottom
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(value.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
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
{
    // With one screen, as nearly always, there is one root to watch.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // All asked for before any reply is awaited: one round trip.
    static const char *const names[AtomCount] = {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED",
                                                 "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS",
                                                 "_NET_WM_WINDOW_TYPE", "_MOTIF_WM_HINTS", "_NET_WM_NAME",
                                                 "WM_CLIENT_LEADER"};
    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(c, false, uint16_t(std::strlen(names[i])), names[i]);
    const auto rootAttributes = xcb_get_window_attributes(c, m_root);
    for (int i = 0; i < AtomCount; ++i) {
        auto reply = xcbReply(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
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
    m_detected = true;
    m_telling = Telling::None;
    const auto supportedCookie = xcb_get_property(c, false, m_root, atoms[Supported], XCB_ATOM_ATOM, 0, 4096);
    const xcb_window_t check = windowIn(propertyValue(c, m_root, atoms[SupportingCheck], XCB_ATOM_WINDOW, 1));
    auto supported = xcbReply(xcb_get_property_reply(c, supportedCookie, nullptr));
    if (check == XCB_WINDOW_NONE || windowIn(propertyValue(c, check, atoms[SupportingCheck], XCB_ATOM_WINDOW, 1)) != check)
        return;
    // Its check window goes when it does.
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
        if (*it == atoms[RequestFrameExtents]) {
            m_telling = Telling::BeforeMapping;
            return;
        }
        if (*it == atoms[FrameExtents])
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
    const auto last = m_lastFrames.find(kind);
    if (last != m_lastFrames.end())
        return last->second;
    return m_lastFrames.empty() ? QMargins() : m_lastFrames.begin()->second;
}

void WindowManager::learn(Kind kind, const QMargins &frame)
{
    m_frames[kind] = frame;
    m_lastFrames[kind] = frame;
}

std::optional<QMargins> WindowManager::reported(QWindow *window) const
{
    if (!window || !window->handle())
        return std::nullopt;
    return extentsOf(m_connection, xcb_window_t(window->winId()));
}

bool WindowManager::canAsk()
{
    const Telling how = telling();
    return !m_unanswered && (how == Telling::BeforeMapping || how == Telling::WhenFraming);
}

void WindowManager::askFrame(QWindow *window, Kind kind, QObject *context,
                             std::function<void(std::optional<QMargins>)> done)
{
    const int id = m_nextQuestion++;
    Question question{id, XCB_WINDOW_NONE, false, 0, kind, context, std::move(done)};
    if (window && canAsk()) {
        xcb_connection_t *c = m_connection;
        if (m_telling == Telling::BeforeMapping) {
            question.window = xcb_window_t(window->winId());
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = question.window;
            message.type = atoms[RequestFrameExtents];
            question.sequence = uint16_t(
                xcb_send_event(c, false, m_root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char *>(&message))
                    .sequence);
        } else {
            question.standIn = true;
            question.window = makeStandIn(window);
            question.sequence = uint16_t(xcb_map_window(c, question.window).sequence);
        }
        xcb_flush(c);
    }
    const bool asked = question.window != XCB_WINDOW_NONE;
    m_questions.push_back(std::move(question));
    if (asked)
        QTimer::singleShot(answerBoundMs, this, [this, id] { giveUp(id); });
    else
        QMetaObject::invokeMethod(this, [this, id] { giveUp(id); }, Qt::QueuedConnection);
}

// A window with what the frame depends on: the window's type, its
// decorations and its size limits (one that cannot be resized may get no
// resize handles); and, for the moment a task bar may list it, its name and
// class. Not its owner or its modal state, with which kwin would not start
// it iconic.
xcb_window_t WindowManager::makeStandIn(QWindow *window)
{
    xcb_connection_t *c = m_connection;
    const auto real = xcb_window_t(window->winId());
    const xcb_atom_t copied[] = {atoms[WindowType], atoms[MotifHints], XCB_ATOM_WM_NORMAL_HINTS,
                                 XCB_ATOM_WM_CLASS,  XCB_ATOM_WM_NAME,   atoms[NetWmName],
                                 atoms[ClientLeader]};
    xcb_get_property_cookie_t cookies[std::size(copied)];
    for (std::size_t i = 0; i < std::size(copied); ++i)
        cookies[i] = xcb_get_property(c, false, real, copied[i], XCB_ATOM_ANY, 0, 1024);
    const xcb_window_t standIn = xcb_generate_id(c);
    const uint32_t listen = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, standIn, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &listen);
    for (std::size_t i = 0; i < std::size(copied); ++i) {
        auto value = xcbReply(xcb_get_property_reply(c, cookies[i], nullptr));
        if (!value || value->type == XCB_ATOM_NONE || value->format == 0)
            continue;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, copied[i], value->type, value->format,
                            uint32_t(xcb_get_property_value_length(value.get())) / (value->format / 8),
                            xcb_get_property_value(value.get()));
    }
    // Iconic from the start, so that its frame is never shown. It takes the
    // keyboard (ICCCM input hint): kwin starts iconic only a window that
    // could be given it back from the window list.
    enum { InputHint = 1, StateHint = 2, IconicState = 3 };
    const uint32_t hints[9] = {InputHint | StateHint, 1, IconicState};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(std::size(hints)), hints);
    return standIn;
}

void WindowManager::answer(std::size_t index, std::optional<QMargins> frame)
{
    Question question = std::move(m_questions[index]);
    m_questions.erase(m_questions.begin() + std::ptrdiff_t(index));
    if (question.standIn) {
        xcb_destroy_window(m_connection, question.window);
        xcb_flush(m_connection);
    }
    if (frame)
        learn(question.kind, *frame);
    if (question.context && question.done)
        question.done(frame);
}

void WindowManager::giveUp(int id)
{
    for (std::size_t i = 0; i < m_questions.size(); ++i) {
        if (m_questions[i].id == id) {
            if (m_questions[i].window != XCB_WINDOW_NONE && !m_questions[i].standIn) {
                m_unanswered = true;
                // Only the last few are worth keeping.
                if (m_late.size() == 4)
                    m_late.erase(m_late.begin());
                m_late.push_back({m_questions[i].id, m_questions[i].window, false, m_questions[i].sequence,
                                  m_questions[i].kind, nullptr, nullptr});
            } else if (m_questions[i].standIn) {
                m_unanswered = true;
            }
            answer(i, std::nullopt);
            return;
        }
    }
}

void WindowManager::managerChanged()
{
    m_detected = false;
    m_unanswered = false;
    m_frames.clear();
    m_late.clear();
    ++m_generation;
    // Whatever was asked of the one before goes unanswered: those waiting
    // ask again, or go on without.
    while (!m_questions.empty())
        answer(0, std::nullopt);
    emit changed();
}

bool WindowManager::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (notify->window == m_root) {
            if (notify->atom == atoms[SupportingCheck] || notify->atom == atoms[Supported])
                QMetaObject::invokeMethod(this, &WindowManager::managerChanged, Qt::QueuedConnection);
            return false;
        }
        if (notify->atom != atoms[FrameExtents] || notify->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        for (const Question &question : m_questions) {
            // Only a value set after the question was asked is its answer.
            if (question.window != notify->window || uint16_t(notify->sequence - question.sequence) >= 0x8000)
                continue;
            const int id = question.id;
            const bool standIn = question.standIn;
            // Read and handed on from the event loop, not from within the
            // toolkit's event handling.
            QMetaObject::invokeMethod(
                this,
                [this, id] {
                    for (std::size_t i = 0; i < m_questions.size(); ++i) {
                        if (m_questions[i].id == id) {
                            answer(i, extentsOf(m_connection, m_questions[i].window));
                            return;
                        }
                    }
                },
                Qt::QueuedConnection);
            // The stand-in is no window of the toolkit's.
            return standIn;
        }
        for (auto late = m_late.begin(); late != m_late.end(); ++late) {
            if (late->window != notify->window || uint16_t(notify->sequence - late->sequence) >= 0x8000)
                continue;
            // A window manager that was only slow: believe it again.
            const Kind kind = late->kind;
            const xcb_window_t window = late->window;
            m_late.erase(late);
            QMetaObject::invokeMethod(
                this,
                [this, kind, window] {
                    if (const auto frame = extentsOf(m_connection, window)) {
                        learn(kind, *frame);
                        m_unanswered = false;
                    }
                },
                Qt::QueuedConnection);
            break;
        }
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
