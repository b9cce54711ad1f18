#include "forms/Dialogs.h"

#include "FramePlacement.h"
#include "forms/Forms.h"

#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>

void ShowMessage(const String &Msg)
{
    QMessageBox box;
    box.setWindowTitle(Application ? Application->Title : QString());
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(Msg);
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    // Some styles decorate dialog buttons with icons; this dialog has none.
    ok->setIcon(QIcon());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);
    // A message box can be closed, not minimised or maximised.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // QMessageBox settles its size while polishing; take it before showing
    // so that the whole frame can be centred on the screen.
    box.ensurePolished();
    box.adjustSize();
    const QSize client = box.size();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (QWidget *active = QApplication::activeWindow())
        screen = active->screen();
    const QRect area = screen->geometry();
    FramePlacement placement(&box, [client, area](const QMargins &frame) {
        const QSize outer = client.grownBy(frame);
        return QRect(area.x() + (area.width() - outer.width()) / 2,
                     area.y() + (area.height() - outer.height()) / 2,
                     outer.width(), outer.height());
    });
    box.exec();
}
