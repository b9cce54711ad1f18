#pragma once

#include "WindowManager.h"

#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <vector>

class QWindow;

namespace forms::qt {

// The questions put to the window manager about the frame it gives a kind
// of window before a window of that kind maps. Each is answered once the
// window manager's record has a frame for its kind, however it came.
class FrameQuestions final : public QObject {
public:
    using Done = std::function<void(std::optional<QMargins>)>;

    FrameQuestions(xcb_connection_t *connection, xcb_window_t root, WindowManager *manager);

    // Whether the running window manager has let a question go unanswered:
    // it is not asked again, since each would cost the whole bound, until it
    // answers late or another one runs.
    bool unanswered() const { return m_unanswered; }

    // Asks as the window manager tells frames (see WindowManager::askFrame).
    void ask(WindowManager::Telling telling, QWindow *window, WindowManager::Kind kind, QObject *context, Done done);

    // The window manager changed: what was asked of the old one goes
    // unanswered, and it is forgotten that it left any unanswered.
    void dropAll();

    // Whether a question waits for a frame set on this window, and whether
    // that is a stand-in.
    bool asked(xcb_window_t window) const;
    bool isStandIn(xcb_window_t window) const;

private:
    struct Question {
        int id;
        xcb_window_t window; // the real window, or the stand-in
        bool standIn;
        WindowManager::Kind kind;
        QPointer<QObject> context;
        Done done;
    };

    // Sends the request (or maps the stand-in).
    void put(const Question &question);
    void putAgain(int id);
    void answer(Question question, std::optional<QMargins> frame);
    // Answers every question about this kind by what is known of it now.
    void answerAll(WindowManager::Kind kind);
    void giveUp(int id);
    void frameSet(xcb_window_t window, const QMargins &frame, xcb_window_t by);

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    WindowManager *m_manager;
    bool m_unanswered = false;
    int m_nextId = 0;
    std::vector<Question> m_questions;
    // The windows of questions given up on: a frame set on one later is an
    // answer that came late, and the window manager is asked again.
    std::vector<xcb_window_t> m_late;
};

} // namespace forms::qt
