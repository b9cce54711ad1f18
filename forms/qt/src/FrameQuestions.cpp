#include "FrameQuestions.h"

#include "Atoms.h"
#include "StandIn.h"
#include "Xcb.h"

#include <QTimer>
#include <QWindow>

#include <algorithm>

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
} // namespace

FrameQuestions::FrameQuestions(xcb_connection_t *connection, xcb_window_t root, WindowManager *manager)
    : QObject(manager)
    , m_connection(connection)
    , m_root(root)
    , m_manager(manager)
{
    connect(manager, &WindowManager::learnt, this, &FrameQuestions::answerAll);
    connect(manager, &WindowManager::frameSet, this, &FrameQuestions::frameSet);
}

void FrameQuestions::ask(WindowManager::Telling telling, QWindow *window, WindowManager::Kind kind,
                         QObject *context, Done done)
{
    const int id = m_nextId++;
    Question question{id, XCB_WINDOW_NONE, false, kind, context, std::move(done)};
    if (window && !m_unanswered && telling == WindowManager::Telling::BeforeMapping) {
        question.window = xcb_window_t(window->winId());
    } else if (window && !m_unanswered && telling == WindowManager::Telling::WhenFraming) {
        question.standIn = true;
        question.window = createStandIn(m_connection, m_root, xcb_window_t(window->winId()));
    }
    const bool asked = question.window != XCB_WINDOW_NONE;
    if (asked)
        put(question);
    m_questions.push_back(std::move(question));
    if (asked) {
        QTimer::singleShot(answerBoundMs, this, [this, id] { giveUp(id); });
        if (!m_questions.back().standIn)
            QTimer::singleShot(askAgainMs, this, [this, id] { putAgain(id); });
    } else {
        QMetaObject::invokeMethod(this, [this, id] { giveUp(id); }, Qt::QueuedConnection);
    }
}

void FrameQuestions::put(const Question &question)
{
    xcb_connection_t *c = m_connection;
    if (question.standIn) {
        xcb_map_window(c, question.window);
    } else {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = question.window;
        message.type = Atoms::get(c).requestFrameExtents;
        xcbSendEvent(c, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, message);
    }
    xcb_flush(c);
}

void FrameQuestions::putAgain(int id)
{
    const auto it = std::find_if(m_questions.begin(), m_questions.end(), [id](const Question &q) { return q.id == id; });
    if (it == m_questions.end())
        return;
    put(*it);
    QTimer::singleShot(askAgainMs, this, [this, id] { putAgain(id); });
}

void FrameQuestions::answer(Question question, std::optional<QMargins> frame)
{
    if (question.standIn) {
        xcb_destroy_window(m_connection, question.window);
        xcb_flush(m_connection);
    }
    if (question.context && question.done)
        question.done(frame);
}

void FrameQuestions::answerAll(WindowManager::Kind kind)
{
    const std::optional<QMargins> frame = m_manager->frameOf(kind);
    if (!frame)
        return;
    // Taken out first: an answer may lead to another question.
    std::vector<Question> answered;
    for (auto it = m_questions.begin(); it != m_questions.end();) {
        if (it->kind == kind) {
            answered.push_back(std::move(*it));
            it = m_questions.erase(it);
        } else {
            ++it;
        }
    }
    for (Question &question : answered)
        answer(std::move(question), frame);
}

void FrameQuestions::giveUp(int id)
{
    const auto it = std::find_if(m_questions.begin(), m_questions.end(), [id](const Question &q) { return q.id == id; });
    if (it == m_questions.end())
        return;
    Question question = std::move(*it);
    m_questions.erase(it);
    // An answer on its way in the event loop is in the record already.
    std::optional<QMargins> frame = m_manager->frameOf(question.kind);
    if (!frame && question.window != XCB_WINDOW_NONE) {
        m_unanswered = true;
        if (!question.standIn) {
            // Only the last few are worth keeping.
            if (m_late.size() == 4)
                m_late.erase(m_late.begin());
            m_late.push_back(question.window);
        }
    }
    answer(std::move(question), frame);
}

void FrameQuestions::dropAll()
{
    m_unanswered = false;
    m_late.clear();
    // Taken out first: those waiting ask again, of the one that runs now.
    std::vector<Question> dropped = std::move(m_questions);
    m_questions.clear();
    for (Question &question : dropped)
        answer(std::move(question), std::nullopt);
}

bool FrameQuestions::asked(xcb_window_t window) const
{
    return std::any_of(m_questions.begin(), m_questions.end(), [window](const Question &q) { return q.window == window; });
}

bool FrameQuestions::isStandIn(xcb_window_t window) const
{
    return std::any_of(m_questions.begin(), m_questions.end(),
                       [window](const Question &q) { return q.standIn && q.window == window; });
}

void FrameQuestions::frameSet(xcb_window_t window, const QMargins &frame, xcb_window_t by)
{
    if (const auto late = std::find(m_late.begin(), m_late.end(), window); late != m_late.end()) {
        // A window manager that was only slow: believe it again.
        m_late.erase(late);
        m_unanswered = false;
    }
    for (const Question &question : m_questions) {
        if (question.standIn && question.window == window) {
            m_manager->learn(question.kind, frame, by);
            return;
        }
    }
}

} // namespace forms::qt
