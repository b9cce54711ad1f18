// The form layer's own rules: the default title, descriptions that do not
// resolve, and exceptions that leave a handler.
#include "DialogProbe.h"
#include "Fixtures.h"
#include "TestMain.h"

#include <cstdint>

namespace {

// Creates a form of class T and returns the error its creation raised.
// The reference starts out pointing somewhere, so that the test sees it
// cleared.
template <class T> QString creationError()
{
    T *reference = reinterpret_cast<T *>(std::uintptr_t{16});
    try {
        Application->CreateForm(reference);
    } catch (const EReadError &e) {
        return reference ? QStringLiteral("reference left set") : QString::fromUtf8(e.what());
    }
    return QStringLiteral("no error");
}

} // namespace

class TestLayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("installed") << "/usr/bin/showtime" << "showtime";
        QTest::newRow("capitals") << "/opt/SHOWTIME" << "Showtime";
        QTest::newRow("cut at the first dot") << "/tmp/Show.Time.bin" << "Show";
        QTest::newRow("dot in a folder") << "/home/a.b/prog" << "prog";
        QTest::newRow("no folder") << "Prog" << "Prog";
        QTest::newRow("first character kept") << "/x/sHOW" << "show";
        QTest::newRow("not only ASCII") << "/x/ÄÖÜ" << "Äöü";
        QTest::newRow("starts with a dot") << "/x/.hidden" << "";
    }

    void title()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(TApplication::TitleFromExeName(path), title);
    }

    void theTestsOwnTitleFollowsTheRule()
    {
        QCOMPARE(Application->Title, TApplication::TitleFromExeName(QCoreApplication::applicationFilePath()));
        QVERIFY(!Application->Title.isEmpty());
    }

    // Every error names the file and line, the control and the name at fault.
    void descriptionErrors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("mentions");
        QTest::newRow("unknown handler") << creationError<TBadHandler>()
                                         << QStringList{":/forms/TBadHandler.ui:9:", "Button1.OnClick",
                                                        "unknown handler Button9Click"};
        QTest::newRow("handler without sender")
            << creationError<TNoSenderHandler>()
            << QStringList{":/forms/TNoSenderHandler.ui:", "Button1.OnClick", "unknown handler NoSender"};
        QTest::newRow("control without field")
            << creationError<TUnknownControl>()
            << QStringList{":/forms/TUnknownControl.ui:13:", "control Button9", "TUnknownControl"};
        QTest::newRow("field without control")
            << creationError<TMissingControl>()
            << QStringList{":/forms/TMissingControl.ui:", "TMissingControl.Button1 has no control"};
        QTest::newRow("unknown property") << creationError<TUnknownProperty>()
                                          << QStringList{":/forms/TUnknownProperty.ui:12:",
                                                         "Button1.Colour is not a property of TButton"};
        QTest::newRow("bad number") << creationError<TBadNumber>()
                                    << QStringList{":/forms/TBadNumber.ui:6:", "Button1.Left", "left"};
        QTest::newRow("other resolution")
            << creationError<TOtherResolution>()
            << QStringList{":/forms/TOtherResolution.ui:5:", "OtherResolution.PixelsPerInch", "96"};
        QTest::newRow("description of another class")
            << creationError<TWrongClass>() << QStringList{":/forms/TWrongClass.ui:4:", "TOneButton", "TWrongClass"};
        QTest::newRow("no description") << creationError<TNoDescription>()
                                        << QStringList{":/forms/TNoDescription.ui", "no such description"};
    }

    void descriptionErrors()
    {
        QFETCH(QString, error);
        QFETCH(QStringList, mentions);
        for (const QString &mention : mentions)
            QVERIFY2(error.contains(mention), qPrintable(error));
    }

    // A handler's exception is shown with the title as caption, and the
    // program carries on with the next click.
    void handlerExceptionIsShownAndTheLoopGoesOn()
    {
        TThrowing *form = nullptr;
        Application->CreateForm(form);
        QVERIFY(form);
        for (int round = 0; round < 2; ++round) {
            QString text, caption;
            DialogProbe probe([&](QMessageBox *box) {
                text = box->text();
                caption = box->windowTitle();
                QTest::keyClick(box, Qt::Key_Escape);
            });
            form->Button1->click();
            QCOMPARE(text, QStringLiteral("Disk full"));
            QCOMPARE(caption, Application->Title);
        }
    }

    void exceptionOfNoKnownTypeIsShownToo()
    {
        TOneButton button;
        auto *b = new TButton(&button);
        b->OnClick = [&](TObject *sender) { button.FailStrangely(sender); };
        QString text;
        auto probe = DialogProbe::recordText(text);
        b->click();
        QVERIFY(!text.isEmpty());
    }
};

SHOWTIME_TEST_MAIN(TestLayer)
#include "tst_layer.moc"
