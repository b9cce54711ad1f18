#pragma once

#include "WindowManager.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <vector>

class QWindow;

namespace forms::qt {

// The questions put to the window manager about the frame it gives a
// window before the window maps, and their answers, which come as the
// window's _NET_FRAME_EXTENTS changes, read from the toolkit's event loop.
class FrameQuestions final : public QObject, public QAbstractNativeEventFilter {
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

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Question {
        int id;
        xcb_window_t window; // the real window, or the stand-in
        bool standIn;
        uint16_t sequence;   // only a value set after this request answers it
        WindowManager::Kind kind;
        QPointer<QObject> context;
        Done done;
        // The answer has come and is on its way to done: the bound, run out
        // meanwhile (the program was busy), no longer gives up on it.
        bool answerSeen = false;
    };

    // Sends the request (or maps the stand-in); returns its sequence number.
    uint16_t put(const Question &question);
    void putAgain(int id);
    void answer(std::size_t index, std::optional<QMargins> frame);
    void giveUp(int id);

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    WindowManager *m_manager;
    bool m_unanswered = false;
    int m_nextId = 0;
    std::vector<Question> m_questions;
    // Questions given up on: an answer that comes late is still learnt, and
    // the window manager asked again.
    std::vector<Question> m_late;
};

} // namespace forms::qt
