#include "WindowManager.h"

#include "Xcb.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <vector>

namespace forms::qt {

namespace {
// A window manager answers at once, and a busy one would map the window no
// sooner than it answers: the bound only keeps a window from waiting for one
// that never will. Within it, a question is put again this often, since one
// that has only just started drops what comes before it takes requests
// (openbox does); answered twice, it only sets the frame again.
constexpr int answerBoundMs = 2000;
constexpr int askAgainMs = 250;
// One that has just taken the screen over may be seconds from taking any
// request (a metacity starting beside other work framed its first window
// 1.3 s after it named itself, and answered 4.8 s after), and a window
// mapped meanwhile would be placed by a guess and moved, or shown unframed
// and framed: questions put to it wait until this long after the change.
// Waiting costs nothing the window would have had: a window manager maps
// nothing before it takes requests.
constexpr int startingBoundMs = 10000;

xcb_window_t windowIn(const XcbReply<xcb_get_property_reply_t> &value)
{
    if (!value || xcb_get_property_value_length(value.get()) < 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(value.get()));
}

// The frame set on a window, or none (a round trip).
std::optional<QMargins> frameExtentsOf(xcb_connection_t *c, xcb_window_t window)
{
    auto value = xcbProperty(c, window, atom(c, Atom::FrameExtents), XCB_ATOM_CARDINAL, 4);
    if (!value || xcb_get_property_value_length(value.get()) < 16)
        return std::nullopt;
    // left, right, top, bottom
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(value.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

// For a window manager that tells a frame only once it frames a window
// (kwin), or whose answer is to be checked: an unmapped window it will frame
// as it would the real one (type, decorations, size limits, name, class). It
// starts iconic, far off the screen, and off task bars and pagers, so that
// nobody sees it. Given an owner, it is transient
// for it: mutter keeps a dialog off task bars only if it is transient for a
// window it manages.
xcb_window_t createStandIn(xcb_connection_t *c, xcb_window_t root, xcb_window_t real, xcb_window_t owner)
{
    // Not the owner or the modal state, with which kwin would not start it
    // iconic.
    const xcb_atom_t copied[] = {atom(c, Atom::WindowType), atom(c, Atom::MotifHints), XCB_ATOM_WM_NORMAL_HINTS,
                                 XCB_ATOM_WM_CLASS,         XCB_ATOM_WM_NAME,           atom(c, Atom::NetWmName),
                                 atom(c, Atom::ClientLeader)};
    xcb_get_property_cookie_t cookies[std::size(copied)];
    for (std::size_t i = 0; i < std::size(copied); ++i)
        cookies[i] = xcb_get_property(c, false, real, copied[i], XCB_ATOM_ANY, 0, 1024);
    const xcb_window_t standIn = xcb_generate_id(c);
    const uint32_t listen = XCB_EVENT_MASK_PROPERTY_CHANGE;
    constexpr int16_t offScreen = -20000;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, standIn, root, offScreen, offScreen, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &listen);
    for (std::size_t i = 0; i < std::size(copied); ++i) {
        auto value = xcbReply(xcb_get_property_reply(c, cookies[i], nullptr));
        if (!value || value->type == XCB_ATOM_NONE || value->format == 0)
            continue;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, copied[i], value->type, value->format,
                            uint32_t(xcb_get_property_value_length(value.get())) / (value->format / 8),
                            xcb_get_property_value(value.get()));
    }
    // It takes the keyboard (ICCCM input hint): kwin starts iconic only a
    // window that could be given it back from the window list.
    enum { InputHint = 1, StateHint = 2, IconicState = 3 };
    const uint32_t hints[9] = {InputHint | StateHint, 1, IconicState};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(std::size(hints)), hints);
    if (owner != XCB_WINDOW_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &owner);
    const xcb_atom_t state[] = {atom(c, Atom::SkipTaskbar), atom(c, Atom::SkipPager)};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, standIn, atom(c, Atom::State), XCB_ATOM_ATOM, 32,
                        uint32_t(std::size(state)), state);
    return standIn;
}

// A form of the program's that is on the screen, the focused one first, or
// none.
xcb_window_t shownForm()
{
    QWindow *focused = QGuiApplication::focusWindow();
    if (focused && focused->type() == Qt::Window && focused->isExposed())
        return xcb_window_t(focused->winId());
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Window && window->isExposed())
            return xcb_window_t(window->winId());
    }
    return XCB_WINDOW_NONE;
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
    // The root of the screen the program runs on: its windows are there.
    , m_root(defaultRoot(c))
{
    // Asked for with the atoms: one round trip.
    const auto rootAttributes = xcb_get_window_attributes(c, m_root);
    const QByteArray selection = "WM_S" + QByteArray::number(defaultScreen(c));
    const auto selectionCookie = xcb_intern_atom(c, false, uint16_t(selection.size()), selection.constData());
    atom(c, Atom::Supported);
    if (auto reply = xcbReply(xcb_intern_atom_reply(c, selectionCookie, nullptr)))
        m_screenManager = reply->atom;
    // A window manager announces itself on the root: listen there, keeping
    // what the toolkit listens for.
    auto attributes = xcbReply(xcb_get_window_attributes_reply(c, rootAttributes, nullptr));
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &mask);
    detect();
    m_ticks.setInterval(askAgainMs);
    connect(&m_ticks, &QTimer::timeout, this, &WindowManager::tick);
}

// EWMH: a running window manager names a check window on the root, which
// names itself; one left behind by a window manager that has gone does not.
void WindowManager::detect()
{
    xcb_connection_t *c = m_connection;
    const xcb_window_t checkBefore = m_check;
    const auto supportedCookie = xcb_get_property(c, false, m_root, atom(c, Atom::Supported), XCB_ATOM_ATOM, 0, 4096);
    const auto ownerCookie = xcb_get_selection_owner(c, m_screenManager);
    xcb_window_t check = windowIn(xcbProperty(c, m_root, atom(c, Atom::SupportingCheck), XCB_ATOM_WINDOW, 1));
    const auto supported = xcbReply(xcb_get_property_reply(c, supportedCookie, nullptr));
    const auto owner = xcbReply(xcb_get_selection_owner_reply(c, ownerCookie, nullptr));
    if (check != XCB_WINDOW_NONE
        && windowIn(xcbProperty(c, check, atom(c, Atom::SupportingCheck), XCB_ATOM_WINDOW, 1)) != check)
        check = XCB_WINDOW_NONE;
    m_check = check;
    if (check == XCB_WINDOW_NONE) {
        // One started with --replace claims the screen, waits for the one
        // before to go, and only then names itself: it will frame windows,
        // by a frame it has not told yet.
        m_how = owner && owner->owner != XCB_WINDOW_NONE ? How::Starting : How::None;
    } else {
        m_how = How::Never;
        const auto *begin =
            supported ? static_cast<const xcb_atom_t *>(xcb_get_property_value(supported.get())) : nullptr;
        const auto *end = begin ? begin + xcb_get_property_value_length(supported.get()) / sizeof(xcb_atom_t) : nullptr;
        for (const auto *it = begin; it != end && m_how != How::BeforeMapping; ++it) {
            if (*it == atom(c, Atom::RequestFrameExtents))
                m_how = How::BeforeMapping;
            else if (*it == atom(c, Atom::FrameExtents))
                m_how = How::WhenFraming;
        }
    }
    if (m_check == checkBefore)
        return;
    // The frames a window manager gives, and how far its word holds, are
    // its own.
    m_frames.clear();
    m_answered.clear();
    m_answers = Answers::Unchecked;
    if (m_check != XCB_WINDOW_NONE) {
        const uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, m_check, XCB_CW_EVENT_MASK, &watch);
        xcb_flush(c);
    }
}

std::optional<QMargins> WindowManager::knownFrame(Kind kind) const
{
    if (m_how == How::None)
        return QMargins();
    const auto known = m_frames.find(kind);
    return known != m_frames.end() ? std::optional(known->second) : std::nullopt;
}

QMargins WindowManager::guessFor(Kind kind) const
{
    // Most often the same one, restarted, which frames as it did before.
    const auto last = m_lastFrames.find(kind);
    return last != m_lastFrames.end() ? last->second : QMargins();
}

bool WindowManager::ask(QWindow *window, Kind kind, When when)
{
    if (const auto out = m_questions.find(kind); out != m_questions.end() && !out->second.givenUp) {
        out->second.ahead = out->second.ahead && when == When::Ahead;
        if (out->second.window == XCB_WINDOW_NONE && out->second.standIn && m_how != How::Starting)
            putStandIn(out->second, kind, when);
        return true;
    }
    if (knownFrame(kind) || m_leftUnanswered || m_how == How::Never)
        return false;
    m_questions.erase(kind); // (one given up on is put anew)
    const auto id = xcb_window_t(window->winId());
    Question question{id, id, m_how == How::WhenFraming || m_answers == Answers::False, bound(), false,
                      std::nullopt, when == When::Ahead};
    if (m_how == How::Starting) {
        // Nobody to ask yet: the question waits for it to name itself,
        // and is then asked of it.
        question.window = XCB_WINDOW_NONE;
    } else if (question.standIn) {
        putStandIn(question, kind, when);
    } else {
        // Whatever the window carries from before (a dead window manager's
        // frame) is gone: a frame on it from now on is the answer.
        xcb_delete_property(m_connection, id, atom(m_connection, Atom::FrameExtents));
        put(question);
    }
    m_questions.emplace(kind, question);
    // (Started anew, it would hold back the turn of a question already out.)
    if (!m_ticks.isActive())
        m_ticks.start();
    return true;
}

QDeadlineTimer WindowManager::bound() const
{
    return QDeadlineTimer(std::max<qint64>(answerBoundMs, m_startingBound.remainingTime()));
}

void WindowManager::putStandIn(Question &question, Kind kind, When when)
{
    // A dialog's stand-in, asked about ahead, waits for a form to be
    // transient for, unless the one that asks with none is kwin, which
    // would not start a transient window iconic.
    const bool owned = kind == Kind::Dialog && m_how != How::WhenFraming;
    const xcb_window_t owner = owned ? shownForm() : xcb_window_t(XCB_WINDOW_NONE);
    if (owned && owner == XCB_WINDOW_NONE && when == When::Ahead) {
        question.window = XCB_WINDOW_NONE;
        question.bound = QDeadlineTimer(QDeadlineTimer::Forever);
        return;
    }
    question.window = createStandIn(m_connection, m_root, question.real, owner);
    question.bound = bound();
    put(question);
    if (!m_ticks.isActive())
        m_ticks.start();
}

void WindowManager::put(const Question &question)
{
    xcb_connection_t *c = m_connection;
    if (question.window == XCB_WINDOW_NONE)
        return;
    if (question.standIn) {
        xcb_map_window(c, question.window);
    } else {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = question.window;
        message.type = atom(c, Atom::RequestFrameExtents);
        xcbSendEvent(c, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, message);
    }
    xcb_flush(c);
}

void WindowManager::tick()
{
    std::vector<Kind> unanswered;
    for (const auto &[kind, question] : m_questions) {
        if (question.givenUp)
            continue;
        if (question.bound.hasExpired())
            unanswered.push_back(kind);
        else if (!question.standIn) // (mapped again, a stand-in would show)
            put(question);
    }
    // Given up on after the loop: that may lead to another question.
    for (const Kind kind : unanswered) {
        m_leftUnanswered = true;
        const auto it = m_questions.find(kind);
        if (it == m_questions.end() || it->second.givenUp)
            continue;
        if (it->second.unchecked) {
            // Its stand-in was not framed: nothing contradicts the answer.
            learn(kind, *it->second.unchecked, m_check, Told::Answer);
        } else if (it->second.standIn) {
            end(kind);
        } else {
            it->second.givenUp = true;
            emit answered(kind);
        }
    }
    // (A stand-in that waits for a form to be shown has nothing to put
    // again, and no bound: putting it starts the ticks.)
    if (std::all_of(m_questions.begin(), m_questions.end(),
                    [](const auto &q) { return q.second.givenUp || q.second.bound.isForever(); }))
        m_ticks.stop();
}

void WindowManager::end(Kind kind)
{
    const auto it = m_questions.find(kind);
    if (it == m_questions.end())
        return;
    const bool waited = !it->second.givenUp;
    if (it->second.standIn) {
        xcb_destroy_window(m_connection, it->second.window);
        xcb_flush(m_connection);
    }
    m_questions.erase(it);
    if (waited)
        emit answered(kind);
}

void WindowManager::readAnswer(Kind kind)
{
    const auto it = m_questions.find(kind);
    if (it == m_questions.end() || it->second.standIn || it->second.window == XCB_WINDOW_NONE)
        return;
    if (const auto frame = frameExtentsOf(m_connection, it->second.window))
        frameExtentsSet(it->second.window, *frame, m_check);
}

void WindowManager::learn(Kind kind, const QMargins &frame, xcb_window_t by, Told told)
{
    if (by == XCB_WINDOW_NONE || by != m_check)
        return; // a dead one's
    if (told == Told::Answer) {
        m_answered[kind] = frame;
    } else if (const auto answer = m_answered.find(kind); answer != m_answered.end()) {
        if (answer->second != frame)
            m_answers = Answers::False;
        else if (m_answers == Answers::Unchecked)
            m_answers = Answers::True;
    }
    if (const auto known = m_frames.find(kind); known != m_frames.end() && known->second != frame) {
        m_frames.clear();
        emit restyled();
    }
    m_frames[kind] = frame;
    m_lastFrames[kind] = frame;
    m_leftUnanswered = false; // only slow, if it was
    end(kind);
}

std::map<WindowManager::Kind, WindowManager::Question>::iterator WindowManager::questionOn(xcb_window_t window)
{
    return std::find_if(m_questions.begin(), m_questions.end(),
                        [window](const auto &q) { return q.second.window == window; });
}

void WindowManager::frameExtentsSet(xcb_window_t window, const QMargins &frame, xcb_window_t by)
{
    // A question's window answers it; a window of the program's that is up
    // tells how its kind is framed, which its placement knows.
    const auto question = questionOn(window);
    const bool asked = question != m_questions.end();
    const bool standIn = asked && question->second.standIn;
    const bool unchecked = frame.isNull() && m_answers == Answers::Unchecked;
    if (asked && !standIn && (unchecked || m_answers == Answers::False) && by == m_check) {
        // No frame, or one it does not know yet: a stand-in, framed, tells
        // which. The window waits for that as it waited for the answer. (An
        // answer to a question put before its answers were found false is
        // not taken either.) One given up on has been shown by a guess,
        // which its own framing puts right.
        if (question->second.givenUp) {
            m_questions.erase(question);
            return;
        }
        Question &checking = question->second;
        if (unchecked) {
            m_answered[question->first] = frame;
            checking.unchecked = frame;
        }
        checking.standIn = true;
        putStandIn(checking, question->first, checking.ahead ? When::Ahead : When::Now);
        return;
    }
    if (asked)
        learn(question->first, frame, by, standIn ? Told::Framing : Told::Answer);
    if (!standIn)
        emit framed(window, frame, by);
}

void WindowManager::managerChanged()
{
    // Read again: it may have named itself before it listed what it
    // supports.
    detect();
    m_leftUnanswered = false;
    m_startingBound = QDeadlineTimer(startingBoundMs);
    // Those waiting on the old one ask the new one, or go on without.
    for (const auto &[kind, question] : m_questions) {
        if (question.standIn)
            xcb_destroy_window(m_connection, question.window);
    }
    m_questions.clear();
    xcb_flush(m_connection);
    emit changed();
}

std::optional<WindowManager::ServerState> WindowManager::serverState(WId window) const
{
    xcb_connection_t *c = m_connection;
    const auto id = xcb_window_t(window);
    // Asked together: one round trip.
    const auto attributesCookie = xcb_get_window_attributes(c, id);
    const auto geometryCookie = xcb_get_geometry(c, id);
    const auto originCookie = xcb_translate_coordinates(c, id, m_root, 0, 0);
    const auto attributes = xcbReply(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    const auto geometry = xcbReply(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    const auto origin = xcbReply(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    if (!attributes || !geometry || !origin)
        return std::nullopt;
    return ServerState{attributes->map_state != XCB_MAP_STATE_UNMAPPED,
                       QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)};
}

void WindowManager::withdraw(WId window)
{
    // As ICCCM asks (4.1.4): unmapped, and a synthetic UnmapNotify to the
    // root, so that a window manager hears of it whether or not it had taken
    // the window in when the real one came.
    const auto id = xcb_window_t(window);
    xcb_unmap_window(m_connection, id);
    xcb_unmap_notify_event_t unmap{};
    unmap.response_type = XCB_UNMAP_NOTIFY;
    unmap.event = m_root;
    unmap.window = id;
    xcbSendEvent(m_connection, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 unmap);
    xcb_flush(m_connection);
}

void WindowManager::markNormal(WId window)
{
    enum { NormalState = 1, IconicState = 3 };
    xcb_connection_t *c = m_connection;
    const auto id = xcb_window_t(window);
    const auto state = xcbProperty(c, id, atom(c, Atom::WmState), atom(c, Atom::WmState), 2);
    if (state && xcb_get_property_value_length(state.get()) >= 4
        && *static_cast<const uint32_t *>(xcb_get_property_value(state.get())) == IconicState) {
        const uint32_t normal[2] = {NormalState, XCB_WINDOW_NONE};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, Atom::WmState), atom(c, Atom::WmState), 32, 2,
                            normal);
    }
}

void WindowManager::configure(WId window, const QRect &client, Map map)
{
    const auto id = xcb_window_t(window);
    const uint32_t values[] = {uint32_t(client.x()), uint32_t(client.y()), uint32_t(client.width()),
                               uint32_t(client.height()), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(m_connection, id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                             | XCB_CONFIG_WINDOW_HEIGHT | (map == Map::Above ? XCB_CONFIG_WINDOW_STACK_MODE : 0),
                         values);
    if (map == Map::Above)
        xcb_map_window(m_connection, id);
    xcb_flush(m_connection);
}

bool WindowManager::propertyChanged(const xcb_property_notify_event_t &notify)
{
    xcb_connection_t *c = m_connection;
    if (notify.window == m_root
        && (notify.atom == atom(c, Atom::SupportingCheck) || notify.atom == atom(c, Atom::Supported))) {
        // Read now, so that a frame set after this is taken as the new
        // one's.
        detect();
        QMetaObject::invokeMethod(this, &WindowManager::managerChanged, Qt::QueuedConnection);
        return false;
    }
    if (notify.atom != atom(c, Atom::FrameExtents) || notify.state != XCB_PROPERTY_NEW_VALUE)
        return false;
    // Only the program's own windows (and kwin's stand-ins, which the
    // toolkit does not know) tell it of their properties. Read now (a round
    // trip), under the window manager that runs as it was set, and handed on
    // from the event loop. A frame is set on a window the window manager
    // frames, or is asked about; one the program has hidden, it lets go of.
    const auto question = questionOn(notify.window);
    const bool asked = question != m_questions.end();
    const bool standIn = asked && question->second.standIn;
    if (m_check == XCB_WINDOW_NONE)
        return standIn;
    const auto attributesCookie = xcb_get_window_attributes(c, notify.window);
    const auto frame = frameExtentsOf(c, notify.window);
    const auto attributes = xcbReply(xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    if (frame && attributes && (asked || attributes->map_state != XCB_MAP_STATE_UNMAPPED)) {
        QMetaObject::invokeMethod(
            this, [this, window = notify.window, frame = *frame, by = m_check] { frameExtentsSet(window, frame, by); },
            Qt::QueuedConnection);
    }
    return standIn; // (no window of the toolkit's)
}

void WindowManager::destroyed(xcb_window_t window)
{
    if (m_check != XCB_WINDOW_NONE && window == m_check) {
        detect();
        QMetaObject::invokeMethod(this, &WindowManager::managerChanged, Qt::QueuedConnection);
    }
}

} // namespace forms::qt
