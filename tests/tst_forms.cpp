// The two forms as the program builds them: every value of their
// descriptions, every handler, the keyboard and the forms' lifecycle.
#include "CommonData.h"
#include "DialogProbe.h"
#include "TestMain.h"
#include "Unit1.h"
#include "Unit2.h"

#include <forms/qt/Widgets.h>

#include <QAccessible>
#include <QPointer>
#include <QPushButton>

using forms::qt::widget;

class TestForms : public QObject {
    Q_OBJECT

    static TForm *form(const QString &name) { return name == u"Form1" ? static_cast<TForm *>(Form1) : Form2; }
    static TButton *button(const QString &formName, const QString &name)
    {
        for (const auto &control : form(formName)->Controls()) {
            if (control->Name == s(name))
                return control.get();
        }
        return nullptr;
    }

    // Clicks a button and returns the text of the dialog it shows, closing
    // it with Enter; an empty string if no dialog came up.
    static QString click(TButton *button)
    {
        QString text;
        DialogProbe probe([&](QMessageBox *box) {
            text = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QTest::mouseClick(widget(*button), Qt::LeftButton);
        return text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        QVERIFY(Form1 && Form2);
        QCOMPARE(Application->MainForm, Form1);
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(widget(*Form1)));
    }

    void init()
    {
        callCount = 3;
        lastUser = "Quendal";
    }

    void startsWithOnlyTheMainFormVisible()
    {
        QVERIFY(Form1->Visible() && widget(*Form1)->isVisible());
        QVERIFY(!Form2->Visible() && !widget(*Form2)->isVisible());
    }

    void formSettings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("Form1") << "Form1" << QRect(192, 114, 696, 480);
        QTest::newRow("Form2") << "Form2" << QRect(135, 184, 696, 480);
    }

    void formSettings()
    {
        QFETCH(QString, name);
        QFETCH(QRect, frame);
        TForm *const form = TestForms::form(name);
        QWidget *const f = widget(*form);
        QCOMPARE(q(form->Name), name);
        QCOMPARE(f->objectName(), name);
        QCOMPARE(f->windowTitle(), name);
        QCOMPARE(QRect(form->Left, form->Top, form->Width, form->Height), frame);
        // No window manager here, so the client area takes the frame's values.
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QCOMPARE(f->frameGeometry(), frame);
        QCOMPARE(f->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
        QCOMPARE(f->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Text));
        QCOMPARE(f->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(f->font().pixelSize(), 11);
        QVERIFY(!f->font().bold() && !f->font().italic() && !f->font().underline() && !f->font().strikeOut());
        QCOMPARE(form->PixelsPerInch, 96);
        QCOMPARE(form->TextHeight, 13);
        QCOMPARE(QAccessible::queryAccessibleInterface(f)->role(), QAccessible::Window);
        QVERIFY(!f->windowIcon().isNull());
        QCOMPARE(f->windowIcon().cacheKey(), forms::qt::applicationIcon().cacheKey());
        // The icon shown is MAINICON, pixel for pixel as Qt's own reader sees it.
        const QImage shown = forms::qt::applicationIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage file = QImage(QStringLiteral(":/MAINICON.ico")).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!file.isNull());
        QCOMPARE(shown, file);
        if (form != Form1)
            f->hide();
    }

    void buttonSettings_data()
    {
        QTest::addColumn<QString>("formName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("tabOrder");
        QTest::newRow("Form1.Button1") << "Form1" << "Button1" << QRect(360, 216, 113, 33) << "call showTime" << 0;
        QTest::newRow("Form1.Button2") << "Form1" << "Button2" << QRect(360, 256, 113, 33) << "Last user" << 1;
        QTest::newRow("Form1.Button3") << "Form1" << "Button3" << QRect(488, 216, 105, 33) << "Show Form2" << 2;
        QTest::newRow("Form2.Button1") << "Form2" << "Button1" << QRect(400, 240, 97, 33) << "call showTime" << 0;
        QTest::newRow("Form2.Button2") << "Form2" << "Button2" << QRect(400, 280, 97, 33) << "lastUser" << 1;
    }

    void buttonSettings()
    {
        QFETCH(QString, formName);
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(int, tabOrder);
        TButton *control = button(formName, name);
        QVERIFY(control);
        // The published field holds the very control the description made.
        TButton **field = formName == u"Form1" ? forms::FormClassOf<TForm1>().field(*Form1, name.toStdString())
                                               : forms::FormClassOf<TForm2>().field(*Form2, name.toStdString());
        QVERIFY(field);
        QCOMPARE(*field, control);
        QCOMPARE(QRect(control->Left, control->Top, control->Width, control->Height), geometry);
        QCOMPARE(q(control->Caption), caption);
        QCOMPARE(control->TabOrder, tabOrder);
        // And the platform's button shows it so.
        QPushButton *b = widget(*control);
        QVERIFY(b);
        QCOMPARE(b->geometry(), geometry);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->font(), widget(*form(formName))->font());
        // The caption fits: the style needs no more room than the button has.
        QVERIFY2(b->sizeHint().width() <= b->width() && b->sizeHint().height() <= b->height(),
                 qPrintable(QStringLiteral("needs %1x%2").arg(b->sizeHint().width()).arg(b->sizeHint().height())));
    }

    // Each row clicks one button after the rows before it, on one shared record.
    void handlers()
    {
        QCOMPARE(click(Form1->Button2), QStringLiteral("Quendal"));
        QCOMPARE(click(Form2->Button1), QStringLiteral("This procedure has called 4 time(s)."));
        QCOMPARE(click(Form1->Button2), QStringLiteral("Form2"));
        QCOMPARE(click(Form1->Button1), QStringLiteral("This procedure has called 5 time(s)."));
        QCOMPARE(click(Form2->Button2), QStringLiteral("Form1"));
        QCOMPARE(click(Form1->Button2), QStringLiteral("Form1"));
        QCOMPARE(callCount, 5);
    }

    void showForm2BringsTheSameWindowBack()
    {
        TForm2 *const form2 = Form2;
        QWidget *const second = widget(*Form2);
        QCOMPARE(click(Form1->Button3), QString());
        QVERIFY(second->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(second));
        const QRect frame = second->frameGeometry();
        QCOMPARE(frame, QRect(135, 184, 696, 480));

        const WId window = second->winId();
        second->close(); // the close box only hides it
        QVERIFY(!second->isVisible());
        QVERIFY(!form2->Visible());
        QCOMPARE(Form2, form2);

        widget(*Form1)->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(widget(*Form1)));
        QCOMPARE(click(Form1->Button3), QString());
        QVERIFY(second->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(second));
        QCOMPARE(second->frameGeometry(), frame);
        QCOMPARE(second->winId(), window);

        // Pressed again while visible, it comes back to the front.
        widget(*Form1)->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(widget(*Form1)));
        QCOMPARE(click(Form1->Button3), QString());
        QVERIFY(QTest::qWaitForWindowActive(second));
        second->hide();
    }

    void keyboard()
    {
        QWidget *const form1 = widget(*Form1);
        form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form1));
        QPushButton *const b1 = widget(*Form1->Button1), *const b2 = widget(*Form1->Button2),
                           *const b3 = widget(*Form1->Button3);
        b1->setFocus();
        QCOMPARE(QApplication::focusWidget(), b1);
        QTest::keyClick(form1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), b2);
        QTest::keyClick(form1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), b3);
        QTest::keyClick(form1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), b1);
        QTest::keyClick(form1, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), b3);

        // Space, Return and keypad Enter each press the focused button once.
        QString text;
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            text.clear();
            {
                auto probe = DialogProbe::recordText(text);
                b2->setFocus();
                QTest::keyClick(b2, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            }
            QCOMPARE(text, QStringLiteral("Quendal"));
        }
        {
            auto probe = DialogProbe::recordText(text);
            b1->setFocus();
            QTest::keyClick(b1, Qt::Key_Space);
        }
        QCOMPARE(text, QStringLiteral("This procedure has called 4 time(s)."));
    }

    // Closing the main form ends the run even while Form2 is visible; the
    // forms are destroyed and their references cleared.
    void closingTheMainFormEndsTheRun()
    {
        QPointer<QWidget> first = widget(*Form1);
        QPointer<QWidget> second = widget(*Form2);
        QTimer::singleShot(0, [] {
            Form2->Show();
            widget(*Form1)->close(); // the close box
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        bool timedOut = false;
        connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            QApplication::exit(1);
        });
        watchdog.start(10000);
        Application->Run();
        QVERIFY(!timedOut);
        QVERIFY(!first && !second);
        QVERIFY(!Form1 && !Form2);
        QVERIFY(!Application->MainForm);
    }
};

SHOWTIME_TEST_MAIN(TestForms)
#include "tst_forms.moc"
