#include "MessageDialog.h"

#include "ModalInput.h"
#include "Screens.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <vector>

namespace forms::qt {

// What the user types or clicks on the forms while the dialog waits to be
// shown. The dialog is already under way, so nothing may act on the forms;
// but a person acted, and nothing of it is lost: keys go to the dialog once
// it shows, in the order they came, and a click on a form's button (or its
// close box) acts once the dialog has closed and no longer blocks it.
class InputWhileTheDialogWaits final : public QObject {
public:
    explicit InputWhileTheDialogWaits(const QWidget *dialog)
        : m_dialog(dialog)
    {
        qApp->installEventFilter(this);
    }

    void stopHolding() { qApp->removeEventFilter(this); }

    // Posts the keys to the widget that has the dialog's keyboard.
    void handKeysTo(QWidget *target)
    {
        for (auto &key : m_keys)
            QCoreApplication::postEvent(target, key.release());
        m_keys.clear();
    }

    // From the event loop, once the caller has finished: each click again,
    // where it was made, unless a dialog blocks its form by then.
    void actOnClicksLater()
    {
        for (auto &act : m_afterwards)
            QMetaObject::invokeMethod(qApp, [act = std::move(act)] {
                if (!QApplication::activeModalWidget())
                    act();
            }, Qt::QueuedConnection);
        m_afterwards.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() == m_dialog)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            m_keys.emplace_back(static_cast<QKeyEvent *>(event->clone()));
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                m_pressed = qobject_cast<QAbstractButton *>(widget);
            return true;
        case QEvent::MouseButtonRelease: {
            // A click is a press and a release on the same button.
            auto *release = static_cast<QMouseEvent *>(event);
            if (release->button() == Qt::LeftButton && m_pressed && m_pressed == widget
                && widget->rect().contains(release->position().toPoint())) {
                m_afterwards.emplace_back([button = QPointer<QAbstractButton>(m_pressed)] {
                    if (button && button->isVisible() && button->isEnabled())
                        button->click();
                });
            }
            m_pressed = nullptr;
            return true;
        }
        case QEvent::Close:
            if (widget->isWindow()) {
                m_afterwards.emplace_back([form = QPointer<QWidget>(widget)] {
                    if (form && form->isVisible())
                        form->close();
                });
                event->ignore();
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    const QWidget *m_dialog;
    std::vector<std::unique_ptr<QKeyEvent>> m_keys;
    QPointer<QAbstractButton> m_pressed;
    std::vector<std::function<void()>> m_afterwards;
};

MessageDialog::Box::Box()
    : placement(this, WindowManager::Kind::Dialog, [this](const QMargins &frame) {
        const QScreen *on = screen ? screen.data() : QGuiApplication::primaryScreen();
        return geometry::centredOuter(size(), frame, screens::facts(on));
    })
{
    setIcon(QMessageBox::NoIcon);
    setTextFormat(Qt::PlainText);
    QPushButton *ok = addButton(QMessageBox::Ok);
    // Some styles decorate dialog buttons with icons; this dialog has none.
    ok->setIcon(QIcon());
    setDefaultButton(ok);
    setEscapeButton(ok);
    setWindowModality(Qt::ApplicationModal);
    // A message box can be closed, not minimised or maximised.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

MessageDialog::MessageDialog()
{
    makeBox();
    if (WindowManager *manager = WindowManager::instance()) {
        // A new window manager frames dialogs its own way: learn how before
        // the next one.
        const auto askAgain = [this] {
            if (m_prepared && m_box && !isOpen())
                askFrame(WindowManager::When::Ahead);
        };
        QObject::connect(manager, &WindowManager::changed, &m_life, askAgain);
        // So does another theme.
        QObject::connect(manager, &WindowManager::restyled, &m_life, askAgain);
    }
}

void MessageDialog::makeBox()
{
    if (!m_box) {
        m_box = std::make_unique<Box>();
        // Its accessible objects are numbered now, while the last box's still
        // hold theirs, rather than as a screen reader first asks for them.
        if (QAccessible::isActive()) {
            QAccessible::queryAccessibleInterface(m_box.get());
            for (QWidget *part : m_box->findChildren<QWidget *>())
                QAccessible::queryAccessibleInterface(part);
        }
        if (m_prepared) {
            // What a showing does first, done ahead (the style's and the
            // fonts' own work is done once for all boxes).
            m_box->ensurePolished();
            m_box->adjustSize();
            m_box->winId();
            askFrame(WindowManager::When::Ahead);
        }
    }
}

void MessageDialog::prepare()
{
    // A box that has been shown needs none of it, and one that is open at
    // this moment (opened before the first form had painted) shows its text.
    if (m_prepared)
        return;
    // The glyphs and the size are a sample message's, worked out on a box
    // of its own. The box that will open never takes the sample text: a
    // screen reader that has heard its label take one, and go blank again,
    // keeps that name, and reads it if it reads the box before it has heard
    // of the message (Orca 48, busy as the first box opened, said the box
    // with no message). The sample is kept as a spent box is: a screen
    // reader asks about what it heard of it.
    auto sample = std::make_unique<Box>();
    sample->setText(QStringLiteral("This procedure has called 0123456789 time(s)."));
    sample->ensurePolished();
    sample->adjustSize();
    QPixmap canvas(sample->size());
    sample->render(&canvas);
    m_box->ensurePolished();
    m_box->resize(sample->size());
    m_box->winId();
    m_spent = std::move(sample);
    m_prepared = true;
    askFrame(WindowManager::When::Ahead);
}

bool MessageDialog::askFrame(WindowManager::When when)
{
    WindowManager *manager = WindowManager::instance();
    if (!manager || manager->knownFrame(WindowManager::Kind::Dialog))
        return false;
    // The box fixes its size as it is shown, and a window that cannot be
    // resized may get a thinner frame (openbox drops its resize handle):
    // ask for it as it will be.
    m_box->winId();
    m_box->setFixedSize(m_box->size());
    return manager->ask(m_box->windowHandle(), WindowManager::Kind::Dialog, when);
}

std::unique_ptr<InputWhileTheDialogWaits> MessageDialog::waitForFrame()
{
    if (!askFrame(WindowManager::When::Now))
        return nullptr;
    auto held = std::make_unique<InputWhileTheDialogWaits>(m_box.get());
    WindowManager *manager = WindowManager::instance();
    // A window manager replaced meanwhile is asked in turn.
    do {
        QEventLoop answered;
        QObject::connect(manager, &WindowManager::answered, &answered, &QEventLoop::quit);
        QObject::connect(manager, &WindowManager::changed, &answered, &QEventLoop::quit);
        answered.exec();
    } while (askFrame(WindowManager::When::Now));
    held->stopHolding();
    return held;
}

void MessageDialog::exec(const QString &Caption, const QString &Text, QWidget *form)
{
    // Where no window manager gives the keyboard back, the form whose
    // button opened the dialog asks for it when it closes. (The toolkit's
    // active window may lag behind the window manager's.)
    const QPointer<QWidget> opener = form ? form : QApplication::activeWindow();
    // A message that comes before the event loop has made the next box.
    makeBox();
    Box &box = *m_box;
    box.setWindowTitle(Caption);
    box.setText(Text);
    m_prepared = true;

    box.ensurePolished();
    box.adjustSize();
    // On the screen of the form it belongs to.
    box.screen = opener ? opener->screen() : QGuiApplication::primaryScreen();
    const std::unique_ptr<InputWhileTheDialogWaits> held = waitForFrame();
    // QMessageBox makes its final size as it is shown, before it is mapped;
    // it is placed there (sized, below).
    box.sized = [&box, &held] {
        // Keys typed while it waited come to its one button, which has the
        // keyboard, once it is up.
        if (held)
            held->handKeysTo(box.focusWidget() ? box.focusWidget() : box.defaultButton());
        // A new window is made at the top of the others, and a box made
        // ahead may be older than a form shown since: with no window manager
        // to put a dialog above its forms, it goes there itself as it maps.
        const WindowManager *manager = WindowManager::instance();
        if (!manager || !manager->running())
            box.raise();
        // The caption must fit in the title bar beside the window manager's
        // buttons (at least a close box, often an icon or more), each about
        // as wide as the title bar is high. Title fonts are commonly the
        // application's font in bold. With no frame there is no title bar.
        // Placed once, at its final size: mutter 48, given a second place
        // before it maps a window, may move it to the first after.
        box.placement.takeKnownFrame();
        const qreal ratio = box.windowHandle() ? box.windowHandle()->devicePixelRatio() : 1.0;
        const QMargins frame = box.placement.frame();
        if (frame.top() > 0) {
            const int buttons = int(std::lround((4 * frame.top() - frame.left() - frame.right()) / ratio));
            // A bold caption is no more than a third wider than a regular
            // one: the bold face (a font file, its caches) is loaded only
            // where the caption might not fit.
            const int regular = QFontMetrics(box.font()).horizontalAdvance(box.windowTitle());
            if (box.width() < regular * 4 / 3 + buttons) {
                QFont font = box.font();
                font.setBold(true);
                const int least = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + buttons;
                if (box.width() < least)
                    box.setFixedWidth(least);
            }
        }
        box.placement.placeNow();
    };
    box.exec();
    box.sized = nullptr;
    // This box is kept, closed, until the next has been shown and closed:
    // a screen reader still works through what it heard of it for a while
    // (Orca 48 for a fifth of a second and more), and asks about it. The
    // one before goes now. The next is made once this has returned.
    m_spent = std::move(m_box);
    QMetaObject::invokeMethod(&m_life, [this] { makeBox(); }, Qt::QueuedConnection);
    ModalInput::dialogClosed(opener);
    if (held)
        held->actOnClicksLater();
}

void MessageDialog::Box::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    if (sized)
        sized();
}

} // namespace forms::qt
