// The obvious Qt program that does showtime's job: the same two windows,
// buttons and dialog, written straight on QWidget, QPushButton and
// QMessageBox with no form layer and no descriptions. The benchmark measures
// showtime against it.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {
int callCount = 3;
QString lastUser = QStringLiteral("Quendal");

// The same dialog as showtime's: no icon, one OK.
void message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("baseline"), text, QMessageBox::Ok);
    box.exec();
}

void showTime(const QString &name)
{
    lastUser = name;
    ++callCount;
    message(QStringLiteral("This procedure has called %1 time(s).").arg(callCount));
}

QWidget *form(const QString &caption, int left, int top)
{
    auto *w = new QWidget;
    w->setWindowTitle(caption);
    w->move(left, top);
    w->resize(696, 480);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    w->setFont(font);
    return w;
}

QPushButton *button(QWidget *parent, const QString &caption, int left, int top, int width)
{
    auto *b = new QPushButton(caption, parent);
    b->setGeometry(left, top, width, 33);
    return b;
}
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget *form1 = form(QStringLiteral("Form1"), 192, 114);
    QWidget *form2 = form(QStringLiteral("Form2"), 135, 184);

    QObject::connect(button(form1, QStringLiteral("call showTime"), 360, 216, 113), &QPushButton::clicked,
                     [] { showTime(QStringLiteral("Form1")); });
    QObject::connect(button(form1, QStringLiteral("Last user"), 360, 256, 113), &QPushButton::clicked,
                     [] { message(lastUser); });
    QObject::connect(button(form1, QStringLiteral("Show Form2"), 488, 216, 105), &QPushButton::clicked, [form2] {
        form2->show();
        form2->raise();
        form2->activateWindow();
    });
    QObject::connect(button(form2, QStringLiteral("call showTime"), 400, 240, 97), &QPushButton::clicked,
                     [] { showTime(QStringLiteral("Form2")); });
    QObject::connect(button(form2, QStringLiteral("lastUser"), 400, 280, 97), &QPushButton::clicked,
                     [] { message(lastUser); });

    form1->show();
    const int status = app.exec();
    delete form2;
    delete form1;
    return status;
}
