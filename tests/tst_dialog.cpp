// The standard message dialog.
#include "DialogProbe.h"
#include "TestMain.h"

#include "Unit1.h"

#include <forms/Dialogs.h>
#include <forms/qt/Widgets.h>

#include <QAbstractButton>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <utility>

// Calls seen() at each event of a type that reaches a widget. Filters
// installed later see an event first: one installed before the run starts
// sees a form's events after the layer's own watches.
class EventWatch : public QObject {
public:
    EventWatch(QWidget *widget, QEvent::Type type, std::function<void()> seen)
        : m_type(type)
        , m_seen(std::move(seen))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

class TestDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The start-up work left for after the first form's first paint must
    // leave alone a message opened before it: a screen reader, or a key
    // typed ahead, can press a button that soon. First, before any other
    // dialog has been shown.
    void aMessageOpenedBeforeTheFirstPaintKeepsItsText()
    {
        Application->CreateForm(Form1);
        QWidget *form = forms::qt::widget(*Form1);
        bool painted = false;
        bool openedAfterTheWork = true;
        bool workAfterPaintDone = false;
        QString before, after;
        const EventWatch paints(form, QEvent::Paint, [&] {
            painted = true;
            // Queued behind what the layer queues at the same paint.
            QTimer::singleShot(0, [&] { workAfterPaintDone = true; });
        });
        // Taken as the form shows, before it can paint.
        bool opened = false;
        const EventWatch shows(form, QEvent::Show, [&] {
            if (std::exchange(opened, true))
                return;
            QMetaObject::invokeMethod(form, [&] {
                openedAfterTheWork = workAfterPaintDone;
                DialogProbe probe([&](QMessageBox *box) {
                    before = box->text();
                    QVERIFY(QTest::qWaitFor([&] { return workAfterPaintDone; }));
                    after = box->text();
                    for (QLabel *label : box->findChildren<QLabel *>()) {
                        if (label->isVisible())
                            after += QLatin1Char('|') + label->text();
                    }
                    box->accept();
                });
                ShowMessage("This procedure has called 4 time(s).");
                form->close();
            }, Qt::QueuedConnection);
        });
        Application->Run();
        QVERIFY(painted);
        QVERIFY(!openedAfterTheWork);
        QCOMPARE(before, QStringLiteral("This procedure has called 4 time(s)."));
        QCOMPARE(after, before + QLatin1Char('|') + before);
    }

    void showsTextVerbatimWithTitleAndNothingElse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("count") << "This procedure has called 4 time(s).";
        QTest::newRow("markup stays text") << "<b>Form1</b> &amp; <i>x</i>";
        QTest::newRow("several lines") << "one\ntwo";
        QTest::newRow("empty") << "";
    }

    void showsTextVerbatimWithTitleAndNothingElse()
    {
        QFETCH(QString, text);
        bool returned = false;
        DialogProbe probe([&](QMessageBox *box) {
            QVERIFY(!returned);
            QCOMPARE(box->text(), text);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->windowTitle(), q(Application->Title));
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);

            // No icon anywhere: not in the box, its window or its button.
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            QVERIFY(box->iconPixmap().isNull());
            QVERIFY(box->windowIcon().isNull());
            const auto buttons = box->findChildren<QAbstractButton *>();
            QCOMPARE(buttons.size(), 1);
            QCOMPARE(buttons.front()->text(), QStringLiteral("OK"));
            QVERIFY(buttons.front()->icon().isNull());
            QCOMPARE(box->defaultButton(), buttons.front());
            QCOMPARE(box->escapeButton(), buttons.front());
            for (QLabel *label : box->findChildren<QLabel *>())
                QVERIFY(!label->isVisible() || label->text() == text);
            box->accept();
        });
        ShowMessage(s(text));
        returned = true;
    }

    void closes_data()
    {
        QTest::addColumn<std::function<void(QMessageBox *)>>("close");
        QTest::newRow("Enter") << std::function([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); });
        QTest::newRow("keypad Enter") << std::function([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Enter); });
        QTest::newRow("Esc") << std::function([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QTest::newRow("Space on OK") << std::function([](QMessageBox *box) {
            QTest::keyClick(DialogProbe::okButton(box), Qt::Key_Space);
        });
        QTest::newRow("click on OK") << std::function([](QMessageBox *box) {
            QTest::mouseClick(DialogProbe::okButton(box), Qt::LeftButton);
        });
        QTest::newRow("close box") << std::function([](QMessageBox *box) { box->close(); });
    }

    void closes()
    {
        QFETCH(std::function<void(QMessageBox *)>, close);
        bool closed = false;
        DialogProbe probe([&](QMessageBox *box) {
            close(box);
            closed = !box->isVisible();
            if (!closed)
                box->reject(); // do not leave the test hanging
        });
        ShowMessage("close me");
        QVERIFY(closed);
    }

    // With no window manager the frame is the window itself. Texts of
    // different lengths in turn: each dialog is centred for its own size.
    void isCentredOnTheScreen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "Form1";
        QTest::newRow("long") << "This procedure has called 2147483647 time(s) and then some more.";
        QTest::newRow("short again") << "Quendal";
        QTest::newRow("two lines") << "one\ntwo";
    }

    void isCentredOnTheScreen()
    {
        QFETCH(QString, text);
        QRect frame;
        DialogProbe probe([&](QMessageBox *box) {
            frame = box->frameGeometry();
            box->accept();
        });
        ShowMessage(s(text));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(frame.isValid());
        QCOMPARE(frame.x(), screen.x() + (screen.width() - frame.width()) / 2);
        QCOMPARE(frame.y(), screen.y() + (screen.height() - frame.height()) / 2);
    }

};

SHOWTIME_TEST_MAIN(TestDialog)
#include "tst_dialog.moc"
