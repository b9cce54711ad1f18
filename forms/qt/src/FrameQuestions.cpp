#include "FrameQuestions.h"

#include "Atoms.h"
#include "StandIn.h"
#include "Xcb.h"

#include <QTimer>
#include <QWindow>

namespace forms::qt {

namespace {
// A window manager answers at once, and one that is busy would map the
// window no sooner than it answers. The bound only keeps a window from
// waiting for one that will never answer.
constexpr int answerBoundMs = 2000;
// A window manager that has only just started may drop what comes before it
// takes requests (openbox does): within the bound, the question is put again
// this often. Asking twice costs nothing: the answer is only set again. (Not
// so kwin's stand-in, which it starts iconic: mapped again, it would show.)
constexpr int askAgainMs = 250;

// Whether an event came after the request with this sequence number (events
// carry the low 16 bits of the last request the server had taken).
bool after(const xcb_property_notify_event_t *event, uint16_t sequence)
{
    return uint16_t(event->sequence - sequence) < 0x8000;
}
} // namespace

FrameQuestions::FrameQuestions(xcb_connection_t *connection, xcb_window_t root, WindowManager *manager)
    : QObject(manager)
    , m_connection(connection)
    , m_root(root)
    , m_manager(manager)
{
}

void FrameQuestions::ask(WindowManager::Telling telling, QWindow *window, WindowManager::Kind kind,
                         QObject *context, Done done)
{
    const int id = m_nextId++;
    Question question{id, XCB_WINDOW_NONE, false, 0, kind, context, std::move(done)};
    if (window && !m_unanswered && telling == WindowManager::Telling::BeforeMapping) {
        question.window = xcb_window_t(window->winId());
    } else if (window && !m_unanswered && telling == WindowManager::Telling::WhenFraming) {
        question.standIn = true;
        question.window = createStandIn(m_connection, m_root, xcb_window_t(window->winId()));
    }
    const bool asked = question.window != XCB_WINDOW_NONE;
    if (asked)
        question.sequence = put(question);
    m_questions.push_back(std::move(question));
    if (asked) {
        QTimer::singleShot(answerBoundMs, this, [this, id] { giveUp(id); });
        if (!m_questions.back().standIn)
            QTimer::singleShot(askAgainMs, this, [this, id] { putAgain(id); });
    } else {
        QMetaObject::invokeMethod(this, [this, id] { giveUp(id); }, Qt::QueuedConnection);
    }
}

uint16_t FrameQuestions::put(const Question &question)
{
    xcb_connection_t *c = m_connection;
    uint16_t sequence;
    if (question.standIn) {
        sequence = uint16_t(xcb_map_window(c, question.window).sequence);
    } else {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = question.window;
        message.type = Atoms::get(c).requestFrameExtents;
        sequence = uint16_t(
            xcbSendEvent(c, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, message)
                .sequence);
    }
    xcb_flush(c);
    return sequence;
}

void FrameQuestions::putAgain(int id)
{
    for (const Question &question : m_questions) {
        if (question.id != id)
            continue;
        if (question.answerSeen)
            return; // on its way
        // (An answer to either request will do: the first one's sequence
        // number stays.)
        put(question);
        QTimer::singleShot(askAgainMs, this, [this, id] { putAgain(id); });
        return;
    }
}

void FrameQuestions::answer(std::size_t index, std::optional<QMargins> frame)
{
    Question question = std::move(m_questions[index]);
    m_questions.erase(m_questions.begin() + std::ptrdiff_t(index));
    if (question.standIn) {
        xcb_destroy_window(m_connection, question.window);
        xcb_flush(m_connection);
    }
    if (frame)
        m_manager->learn(question.kind, *frame);
    if (question.context && question.done)
        question.done(frame);
}

void FrameQuestions::giveUp(int id)
{
    for (std::size_t i = 0; i < m_questions.size(); ++i) {
        Question &question = m_questions[i];
        if (question.id != id)
            continue;
        if (question.answerSeen)
            return;
        if (question.window != XCB_WINDOW_NONE) {
            m_unanswered = true;
            if (!question.standIn) {
                // Only the last few are worth keeping.
                if (m_late.size() == 4)
                    m_late.erase(m_late.begin());
                m_late.push_back({id, question.window, false, question.sequence, question.kind, nullptr, nullptr});
            }
        }
        answer(i, std::nullopt);
        return;
    }
}

void FrameQuestions::dropAll()
{
    m_unanswered = false;
    m_late.clear();
    while (!m_questions.empty())
        answer(0, std::nullopt);
}

bool FrameQuestions::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
    if (notify->atom != Atoms::get(m_connection).frameExtents || notify->state != XCB_PROPERTY_NEW_VALUE)
        return false;
    // Read and handed on from the event loop, not from within the toolkit's
    // event handling.
    for (Question &question : m_questions) {
        if (question.window != notify->window || !after(notify, question.sequence))
            continue;
        question.answerSeen = true;
        QMetaObject::invokeMethod(
            this,
            [this, id = question.id] {
                for (std::size_t i = 0; i < m_questions.size(); ++i) {
                    if (m_questions[i].id == id) {
                        answer(i, m_manager->reportedFrame(m_questions[i].window));
                        return;
                    }
                }
            },
            Qt::QueuedConnection);
        // The stand-in is no window of the toolkit's.
        return question.standIn;
    }
    for (auto late = m_late.begin(); late != m_late.end(); ++late) {
        if (late->window != notify->window || !after(notify, late->sequence))
            continue;
        // A window manager that was only slow: believe it again.
        QMetaObject::invokeMethod(
            this,
            [this, kind = late->kind, window = late->window] {
                if (const auto frame = m_manager->reportedFrame(window)) {
                    m_manager->learn(kind, *frame);
                    m_unanswered = false;
                }
            },
            Qt::QueuedConnection);
        m_late.erase(late);
        break;
    }
    return false;
}

} // namespace forms::qt
