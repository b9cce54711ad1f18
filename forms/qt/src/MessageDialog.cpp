#include "MessageDialog.h"

#include "ModalKeyboard.h"
#include "QtForm.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace forms::qt {

MessageDialog::MessageDialog()
    : m_placement(&m_box, WindowManager::Kind::Dialog, [this](const QMargins &frame) {
        const qreal ratio = m_box.windowHandle() ? m_box.windowHandle()->devicePixelRatio() : m_box.devicePixelRatioF();
        const QSize outer =
            QSize(int(std::lround(m_box.width() * ratio)), int(std::lround(m_box.height() * ratio))).grownBy(frame);
        return QRectF(m_screen.x() + (m_screen.width() - outer.width()) / 2,
                      m_screen.y() + (m_screen.height() - outer.height()) / 2, outer.width(), outer.height());
    })
{
    m_box.setIcon(QMessageBox::NoIcon);
    m_box.setTextFormat(Qt::PlainText);
    QPushButton *ok = m_box.addButton(QMessageBox::Ok);
    // Some styles decorate dialog buttons with icons; this dialog has none.
    ok->setIcon(QIcon());
    m_box.setDefaultButton(ok);
    m_box.setEscapeButton(ok);
    m_box.setWindowModality(Qt::ApplicationModal);
    // A message box can be closed, not minimised or maximised.
    m_box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (WindowManager *manager = WindowManager::instance()) {
        // A new window manager frames dialogs its own way: learn how before
        // the next one.
        QObject::connect(manager, &WindowManager::changed, &m_box, [this] {
            if (m_prepared && !isOpen())
                askFrameAhead();
        });
    }
}

void MessageDialog::prepare()
{
    // A box that has been shown needs none of it, and one that is open at
    // this moment (opened before the first form had painted) shows its text.
    if (m_prepared)
        return;
    m_box.setText(QStringLiteral("This procedure has called 0123456789 time(s)."));
    m_box.ensurePolished();
    m_box.adjustSize();
    m_box.winId();
    QPixmap canvas(m_box.size());
    m_box.render(&canvas);
    // The sample text was only for the glyphs: no screen reader that looks
    // at the hidden box may take it for a message.
    m_box.setText(QString());
    m_prepared = true;
    askFrameAhead();
}

bool MessageDialog::askFrame(QObject *context, std::function<void(std::optional<QMargins>)> done)
{
    WindowManager *manager = WindowManager::instance();
    if (!manager || manager->frameOf(WindowManager::Kind::Dialog) || !manager->canAsk())
        return false;
    // The box fixes its size as it is shown, and a window that cannot be
    // resized may get a thinner frame (openbox drops its resize handle):
    // ask for it as it will be.
    m_box.winId();
    m_box.setFixedSize(m_box.size());
    manager->askFrame(m_box.windowHandle(), WindowManager::Kind::Dialog, context, std::move(done));
    return true;
}

void MessageDialog::askFrameAhead()
{
    askFrame(&m_box, nullptr);
}

void MessageDialog::waitForFrame()
{
    QEventLoop answered;
    if (askFrame(&answered, [&answered](std::optional<QMargins>) { answered.quit(); }))
        answered.exec(QEventLoop::ExcludeUserInputEvents);
}

void MessageDialog::exec(const QString &Caption, const QString &Text)
{
    // Where no window manager gives the keyboard back, the form whose
    // button opened the dialog asks for it when it closes. (The toolkit's
    // active window may lag behind the window manager's.)
    const QPointer<QWidget> opener =
        QtForm::clicked() ? static_cast<QWidget *>(QtForm::clicked()) : QApplication::activeWindow();
    m_box.setWindowTitle(Caption);
    m_box.setText(Text);
    m_prepared = true;

    m_box.ensurePolished();
    m_box.adjustSize();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (QWidget *active = QApplication::activeWindow())
        screen = active->screen();
    const qreal ratio = screen->devicePixelRatio();
    const QRect area = screen->geometry();
    m_screen = QRect(int(std::lround(area.x() * ratio)), int(std::lround(area.y() * ratio)),
                     int(std::lround(area.width() * ratio)), int(std::lround(area.height() * ratio)));
    waitForFrame();
    // QMessageBox makes its final size as it is shown, before it is mapped;
    // it is placed there (sized, below).
    m_box.sized = [this] {
        // The caption must fit in the title bar beside the window manager's
        // buttons (at least a close box, often an icon or more), each about
        // as wide as the title bar is high. Title fonts are commonly the
        // application's font in bold. With no frame there is no title bar.
        m_placement.placeNow();
        const qreal ratio = m_box.windowHandle() ? m_box.windowHandle()->devicePixelRatio() : 1.0;
        const QMargins frame = m_placement.frame();
        if (frame.top() > 0) {
            const int buttons = int(std::lround((4 * frame.top() - frame.left() - frame.right()) / ratio));
            // A bold caption is no more than a third wider than a regular
            // one: the bold face (a font file, its caches) is loaded only
            // where the caption might not fit.
            const int regular = QFontMetrics(m_box.font()).horizontalAdvance(m_box.windowTitle());
            if (m_box.width() >= regular * 4 / 3 + buttons)
                return;
            QFont font = m_box.font();
            font.setBold(true);
            const int least = QFontMetrics(font).horizontalAdvance(m_box.windowTitle()) + buttons;
            if (m_box.width() < least) {
                m_box.setFixedWidth(least);
                m_placement.placeNow();
            }
        }
    };
    m_box.exec();
    m_box.sized = nullptr;
    ModalKeyboard::dialogClosed(opener);
}

void MessageDialog::Box::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    if (sized)
        sized();
}

} // namespace forms::qt
