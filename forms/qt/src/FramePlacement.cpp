#include "FramePlacement.h"

#include "Screens.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace forms::qt {

FramePlacement::FramePlacement(QWidget *widget, WindowManager::Kind kind, Layout layout)
    : m_widget(widget)
    , m_kind(kind)
    , m_layout(std::move(layout))
{
    widget->installEventFilter(this);
    if (WindowManager *manager = WindowManager::instance()) {
        connect(manager, &WindowManager::framed, this, &FramePlacement::onFramed);
        connect(manager, &WindowManager::answered, this, [this](WindowManager::Kind answered) {
            if (answered == m_kind && m_stage == Stage::WaitingForFrame)
                findFrame();
        });
        connect(manager, &WindowManager::changed, this, [this] {
            // A place the user gave a shown window under the one before is
            // kept, and where it is now is where a later move by the user is
            // told from.
            keepUsersPlace();
            if (m_widget->isVisible())
                m_placed = m_widget->geometry();
            matchMapState();
            if (m_stage == Stage::WaitingForFrame)
                findFrame(); // of the one that runs now
        });
    }
    // Where it goes while no frame is known: a hidden window has its place
    // too, for whoever asks.
    place();
}

void FramePlacement::showPlaced(std::function<void()> show)
{
    enter(Stage::WaitingForFrame, std::move(show));
    // The native window first: its type and decorations are what the window
    // manager frames by.
    m_widget->winId();
    // An answer to a question asked ahead is best taken now than after the
    // event loop's first round, which at start-up comes late.
    if (WindowManager *manager = WindowManager::instance())
        manager->readAnswer(m_kind);
    if (m_stage == Stage::WaitingForFrame)
        findFrame();
}

void FramePlacement::cancel()
{
    if (m_stage == Stage::WaitingForFrame)
        enter(Stage::Hidden);
}

void FramePlacement::enter(Stage stage, std::function<void()> show)
{
    m_stage = stage;
    m_show = stage == Stage::WaitingForFrame ? std::move(show) : nullptr;
}

void FramePlacement::askAhead()
{
    if (WindowManager *manager = WindowManager::instance()) {
        m_widget->winId();
        manager->ask(m_widget->windowHandle(), m_kind, WindowManager::When::Ahead);
    }
}

void FramePlacement::findFrame()
{
    WindowManager *manager = WindowManager::instance();
    if (manager && manager->ask(m_widget->windowHandle(), m_kind, WindowManager::When::Now))
        return; // until it answers
    takeKnownFrame();
    place();
    if (m_stage != Stage::WaitingForFrame)
        return;
    const auto show = std::move(m_show);
    enter(Stage::Shown);
    show();
}

void FramePlacement::takeKnownFrame()
{
    WindowManager *manager = WindowManager::instance();
    if (!manager) {
        // Not on X11: the platform's own word (offscreen draws a frame of its
        // own; on Wayland the compositor places the window anyway).
        const QWindow *window = m_widget->windowHandle();
        m_frame = geometry::toNative(window->frameMargins(), window->devicePixelRatio());
        m_frameGuessed = false;
        return;
    }
    const auto known = manager->knownFrame(m_kind);
    m_frame = known ? *known : manager->guessFor(m_kind);
    m_frameGuessed = !known;
}

// A window manager takes the requests to place and map windows to itself,
// and carries them out when it gets to them. One that dies first leaves
// them undone, and the one after it (if any) frames only what is mapped:
// place again, by the frame the window manager that runs now gives (none,
// if none does), and ask again. A shown window that the server has mapped
// since it was shown, and that is unmapped now, is the window manager's to
// show again: minimised, or being taken into a new one's frame (kwin
// unmaps, reparents and maps each window that is up as it starts); placing
// it would move it under the window manager's hands. One that dies before
// it has taken in that a window was hidden leaves the X server to map it
// again (it was in the dead one's save-set): a closed form would be back on
// the screen, where the toolkit believes it hidden.
void FramePlacement::matchMapState()
{
    WindowManager *manager = WindowManager::instance();
    if (!manager || !m_widget->windowHandle() || !m_widget->windowHandle()->handle())
        return;
    const WId id = m_widget->windowHandle()->winId();
    const auto server = manager->serverState(id);
    if (!server)
        return;
    if (!m_widget->isVisible()) {
        if (server->mapped)
            manager->withdraw(id);
        return;
    }
    if (!server->mapped && m_stage != Stage::Mapped) {
        // A showing the dead one swallowed is made again, as a new one is:
        // by the frame the one that runs now gives, once it has said (with
        // none, at once). That showing was to bring the window to the
        // front, and the raise goes with it: the X server left the windows
        // the dead one had framed where their frames were, above this one.
        enter(Stage::WaitingForFrame, [this, manager, id] {
            manager->configure(id, screens::toNative(m_widget, m_widget->geometry()), WindowManager::Map::Above);
        });
        return;
    }
    // Up already. A window manager that runs now frames it as it sees fit.
    // One that died holding a place the program asked for left the window
    // where it had it (kwin, killed as it took a window in, left it at the
    // screen's corner), and the toolkit believing it at the place asked
    // for, and clicks and screen readers with it: with none left, that place
    // is the program's to give.
    if (manager->running())
        return;
    // Nor is the state it left: mutter 48 holds a window it takes in
    // iconic until its frame is drawn, and one that dies then leaves the
    // window, mapped again by the X server, marked as minimised, which the
    // toolkit (and a window manager started next) takes it to be.
    manager->markNormal(id);
    const QScreen *on = screens::of(m_widget, m_widget->geometry());
    const QRect believed = geometry::toNative(m_widget->geometry(), screens::facts(on));
    if (!geometry::sameUpToRounding(server->client, believed, on->devicePixelRatio()))
        manager->configure(id, believed, WindowManager::Map::AsIs);
}

void FramePlacement::placeNow()
{
    takeKnownFrame();
    place();
}

void FramePlacement::place()
{
    const screens::All all;
    const int fallback = int(all.screens.indexOf(m_widget->screen()));
    const auto placed = geometry::place(m_usersOuter ? QRectF(*m_usersOuter) : m_layout(m_frame), m_frame, all.facts,
                                        fallback < 0 ? 0 : fallback);
    // The client area, inside the frame: the toolkit asks the window manager
    // to keep it where it is put (static gravity), whatever it decorates it
    // with. The window goes to that screen before it gets the place: Qt 6.8
    // turns the place into the display's pixels by the screen the window was
    // on, and the dialog, made on one monitor and opened for a form on
    // another, came up at the top of the first.
    QScreen *screen = all.screens[placed.screen];
    if (QWindow *window = m_widget->windowHandle(); window && window->screen() != screen)
        window->setScreen(screen);
    m_widget->setGeometry(placed.client);
    // What was asked for: a shown window has it only once the server says so.
    m_placed = placed.client;
}

void FramePlacement::onFramed(XWindow window, const QMargins &frame, XWindow by)
{
    if (!m_widget->windowHandle() || !m_widget->windowHandle()->handle() || window != m_widget->winId())
        return;
    // A maximised or full-screen window may be framed otherwise (openbox
    // drops the border): no sign of the frame the kind gets.
    if (m_widget->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // (A frame set on a hidden window is an answer, which the window manager
    // has taken already.)
    if (!m_widget->isVisible())
        return;
    if (WindowManager *manager = WindowManager::instance())
        manager->learn(m_kind, frame, by, WindowManager::Told::Framing);
    // The frame a guess placed a shown window by is put right; the frame of
    // one placed rightly is only noted, for where the user leaves it.
    const bool correct = m_frameGuessed && frame != m_frame;
    m_frame = frame;
    m_frameGuessed = false;
    if (correct)
        place();
}

void FramePlacement::keepUsersPlace()
{
    if (!m_widget->isVisible() || m_widget->isMinimized() || !m_placed || m_widget->geometry() == *m_placed)
        return;
    m_usersOuter = screens::toNative(m_widget, m_widget->geometry()).marginsAdded(m_frame);
}

bool FramePlacement::eventFilter(QObject *watched, QEvent *event)
{
    QWindow *window = m_widget->windowHandle();
    if (watched == window && event->type() == QEvent::Expose && window->isExposed()) {
        if (!m_widget->isVisible())
            matchMapState(); // shown by a window manager taking in what was up as it started
        else if (m_stage == Stage::Shown)
            enter(Stage::Mapped);
    }
    // The program's own showing and hiding (a minimise and a restore are the
    // window system's, and spontaneous).
    if (watched == m_widget && !event->spontaneous()) {
        if (event->type() == QEvent::Show && window) {
            if (m_stage != Stage::WaitingForFrame)
                enter(Stage::Shown);
            // Its native window exists by now.
            window->installEventFilter(this);
        } else if (event->type() == QEvent::Hide) {
            // A map that waits to be made again is not made for a window
            // the program has hidden since.
            enter(Stage::Hidden);
        }
    }
    return false;
}

} // namespace forms::qt
