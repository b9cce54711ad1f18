// The form layer's rules as the Qt backend carries them out: the default
// title, a form that cannot be built, and exceptions that leave a handler.
#include "DialogProbe.h"
#include "Fixtures.h"
#include "TestMain.h"

#include <forms/qt/Widgets.h>

#include <QPushButton>

class TestLayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theTitleFollowsTheExecutablesName()
    {
        QCOMPARE(q(Application->Title), q(TApplication::TitleFromExeName(s(QCoreApplication::applicationFilePath()))));
        QCOMPARE(q(Application->Title), QStringLiteral("tst_layer"));
    }

    // A description that does not resolve leaves no reference and no window.
    void aFormThatCannotBeBuiltLeavesNothingBehind()
    {
        const int windows = QApplication::topLevelWidgets().size();
        TBadHandler *form = reinterpret_cast<TBadHandler *>(std::uintptr_t{16});
        QVERIFY_THROWS_EXCEPTION(EReadError, Application->CreateForm(form));
        QVERIFY(!form);
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    }

    // A handler's exception is shown with the title as caption, and the
    // program carries on with the next click.
    void handlerExceptionIsShownAndTheLoopGoesOn()
    {
        // The application keeps the reference until it ends, as the
        // program's own form variables are kept: not a local of this test.
        static TThrowing *form = nullptr;
        Application->CreateForm(form);
        QVERIFY(form);
        QPushButton *button = forms::qt::widget(*form->Button1);
        QVERIFY(button);
        for (int round = 0; round < 2; ++round) {
            QString text, caption;
            DialogProbe probe([&](QMessageBox *box) {
                text = box->text();
                caption = box->windowTitle();
                QTest::keyClick(box, Qt::Key_Escape);
            });
            button->click();
            QCOMPARE(text, QStringLiteral("Disk full"));
            QCOMPARE(caption, q(Application->Title));
        }
    }
};

SHOWTIME_TEST_MAIN(TestLayer)
#include "tst_layer.moc"
