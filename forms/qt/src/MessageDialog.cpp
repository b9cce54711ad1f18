#include "MessageDialog.h"

#include "FramePlacement.h"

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
    // the placement follows it there.
    FramePlacement placement(
        &m_box,
        [this, area](const QMargins &frame) {
            const QSize outer = m_box.size().grownBy(frame);
            return QRect(area.x() + (area.width() - outer.width()) / 2,
                         area.y() + (area.height() - outer.height()) / 2, outer.width(), outer.height());
        },
        FramePlacement::FollowResize);
    m_box.exec();
}
