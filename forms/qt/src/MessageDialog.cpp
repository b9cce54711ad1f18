#include "MessageDialog.h"

#include "FramePlacement.h"
#include "ModalKeyboard.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

MessageDialog::MessageDialog()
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
}

void MessageDialog::prepare()
{
    m_box.setText(QStringLiteral("This procedure has called 0123456789 time(s)."));
    m_box.ensurePolished();
    m_box.adjustSize();
    m_box.winId();
    QPixmap canvas(m_box.size());
    m_box.render(&canvas);
    // The sample text was only for the glyphs: no screen reader that looks
    // at the hidden box may take it for a message.
    m_box.setText(QString());
}

void MessageDialog::exec(const QString &Caption, const QString &Text)
{
    m_box.setWindowTitle(Caption);
    m_box.setText(Text);

    m_box.ensurePolished();
    m_box.adjustSize();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (QWidget *active = QApplication::activeWindow())
        screen = active->screen();
    const QRect area = screen->geometry();
    // QMessageBox makes its final size as it is shown, before it is mapped;
    // it is placed again there (sized, below).
    FramePlacement placement(&m_box, [this, area](const QMargins &frame) {
        const QSize outer = m_box.size().grownBy(frame);
        return QRect(area.x() + (area.width() - outer.width()) / 2,
                     area.y() + (area.height() - outer.height()) / 2, outer.width(), outer.height());
    });
    m_box.sized = [this, &placement] {
        // The caption must fit in the title bar beside the window manager's
        // buttons (at least a close box, often an icon or more), each about
        // as wide as the title bar is high. Title fonts are commonly the
        // application's font in bold. With no frame there is no title bar.
        const QMargins frame = placement.frame();
        if (frame.top() > 0) {
            QFont font = m_box.font();
            font.setBold(true);
            const int caption = QFontMetrics(font).horizontalAdvance(m_box.windowTitle());
            const int least = caption + 4 * frame.top() - frame.left() - frame.right();
            if (m_box.width() < least)
                m_box.setFixedWidth(least);
        }
        // Centred on its final size, in the frame it gets now that it cannot
        // be resized.
        placement.askAgain();
    };
    m_box.exec();
    m_box.sized = nullptr;
    ModalKeyboard::dialogClosed();
}

void MessageDialog::Box::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    if (sized)
        sized();
}
