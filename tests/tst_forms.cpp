// The two forms as the program builds them: every value of their
// descriptions, every handler, the keyboard and the forms' lifecycle.
#include "CommonData.h"
#include "DialogProbe.h"
#include "TestMain.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QAccessible>

class TestForms : public QObject {
    Q_OBJECT

    static TForm *form(const QString &name) { return name == u"Form1" ? static_cast<TForm *>(Form1) : Form2; }
    static TButton *button(const QString &formName, const QString &name)
    {
        return form(formName)->findChild<TButton *>(name);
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
        QTest::mouseClick(button, Qt::LeftButton);
        return text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        QVERIFY(Form1 && Form2);
        QCOMPARE(Application->MainForm, Form1);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }

    void init()
    {
        callCount = 3;
        lastUser = QStringLiteral("Quendal");
    }

    void startsWithOnlyTheMainFormVisible()
    {
        QVERIFY(Form1->isVisible());
        QVERIFY(!Form2->isVisible());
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
        TForm *f = form(name);
        QCOMPARE(f->objectName(), name);
        QCOMPARE(f->windowTitle(), name);
        QCOMPARE(f->BoundsRect(), frame);
        // No window manager here, so the client area takes the frame's values.
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QCOMPARE(f->frameGeometry(), frame);
        QCOMPARE(f->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
        QCOMPARE(f->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Text));
        QCOMPARE(f->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(f->font().pixelSize(), 11);
        QVERIFY(!f->font().bold() && !f->font().italic() && !f->font().underline() && !f->font().strikeOut());
        QCOMPARE(f->PixelsPerInch, 96);
        QCOMPARE(f->TextHeight, 13);
        QCOMPARE(QAccessible::queryAccessibleInterface(f)->role(), QAccessible::Window);
        QVERIFY(!f->windowIcon().isNull());
        QCOMPARE(f->windowIcon().cacheKey(), Application->Icon.cacheKey());
        // The icon shown is MAINICON, pixel for pixel as Qt's own reader sees it.
        const QImage shown = Application->Icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage file = QImage(QStringLiteral(":/MAINICON.ico")).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!file.isNull());
        QCOMPARE(shown, file);
        if (f != Form1)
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
        TButton *b = button(formName, name);
        QVERIFY(b);
        // The published field holds the very control the description made.
        QCOMPARE(form(formName)->property(name.toLatin1()).value<TButton *>(), b);
        QCOMPARE(b->geometry(), geometry);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->TabOrder, tabOrder);
        QCOMPARE(b->font(), form(formName)->font());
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
        TForm2 *const second = Form2;
        QCOMPARE(click(Form1->Button3), QString());
        QVERIFY(second->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(second));
        const QRect frame = second->frameGeometry();
        QCOMPARE(frame, QRect(135, 184, 696, 480));

        const WId window = second->winId();
        second->close(); // the close box only hides it
        QVERIFY(!second->isVisible());
        QCOMPARE(Form2, second);

        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(click(Form1->Button3), QString());
        QVERIFY(second->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(second));
        QCOMPARE(second->frameGeometry(), frame);
        QCOMPARE(second->winId(), window);

        // Pressed again while visible, it comes back to the front.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QCOMPARE(click(Form1->Button3), QString());
        QVERIFY(QTest::qWaitForWindowActive(second));
        second->hide();
    }

    void keyboard()
    {
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->Button1->setFocus();
        QCOMPARE(QApplication::focusWidget(), Form1->Button1);
        QTest::keyClick(Form1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->Button2);
        QTest::keyClick(Form1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->Button3);
        QTest::keyClick(Form1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->Button1);
        QTest::keyClick(Form1, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), Form1->Button3);

        // Space presses the focused button.
        QString text;
        {
            auto probe = DialogProbe::recordText(text);
            Form1->Button2->setFocus();
            QTest::keyClick(Form1->Button2, Qt::Key_Space);
        }
        QCOMPARE(text, QStringLiteral("Quendal"));
        {
            auto probe = DialogProbe::recordText(text);
            Form1->Button1->setFocus();
            QTest::keyClick(Form1->Button1, Qt::Key_Space);
        }
        QCOMPARE(text, QStringLiteral("This procedure has called 4 time(s)."));
    }

    // Closing the main form ends the run even while Form2 is visible; the
    // forms are destroyed and their references cleared.
    void closingTheMainFormEndsTheRun()
    {
        QPointer<TForm1> first = Form1;
        QPointer<TForm2> second = Form2;
        QTimer::singleShot(0, [] {
            Form2->Show();
            Form1->close();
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
