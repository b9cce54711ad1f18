// The call record: its start values, the order of showTime's steps and the
// count message, driven without any of the program's forms.
#include "CommonData.h"
#include "DialogProbe.h"
#include "TestMain.h"

#include <limits>

class TestCallRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Must run first: nothing has touched the record yet.
    void startsAtThreeAndQuendal()
    {
        QCOMPARE(callCount, 3);
        QCOMPARE(q(lastUser), QStringLiteral("Quendal"));
    }

    void recordsBeforeTheDialogAndReturnsAfterIt()
    {
        int countDuringDialog = 0;
        QString userDuringDialog;
        bool returned = false;
        DialogProbe probe([&](QMessageBox *box) {
            countDuringDialog = callCount;
            userDuringDialog = q(lastUser);
            QVERIFY(!returned);
            box->accept();
        });
        showTime("Form2");
        returned = true;
        QCOMPARE(countDuringDialog, 4);
        QCOMPARE(userDuringDialog, QStringLiteral("Form2"));
        QCOMPARE(callCount, 4);
    }

    void message_data()
    {
        QTest::addColumn<std::int32_t>("before");
        QTest::addColumn<QString>("shown");
        constexpr auto max = std::numeric_limits<std::int32_t>::max();
        constexpr auto min = std::numeric_limits<std::int32_t>::min();
        QTest::newRow("first call") << 3 << "This procedure has called 4 time(s).";
        QTest::newRow("second call") << 4 << "This procedure has called 5 time(s).";
        QTest::newRow("no separators") << 1233999 << "This procedure has called 1234000 time(s).";
        QTest::newRow("up to the largest") << max - 1 << "This procedure has called 2147483647 time(s).";
        QTest::newRow("wraps to the smallest") << max << "This procedure has called -2147483648 time(s).";
        QTest::newRow("counts up from the smallest") << min << "This procedure has called -2147483647 time(s).";
        QTest::newRow("through zero") << -1 << "This procedure has called 0 time(s).";
    }

    void message()
    {
        QFETCH(std::int32_t, before);
        QFETCH(QString, shown);
        callCount = before;
        QString text;
        auto probe = DialogProbe::recordText(text);
        showTime("Form1");
        QCOMPARE(text, shown);
        QCOMPARE(q(lastUser), QStringLiteral("Form1"));
    }

    // The name is stored as given, whatever it holds.
    void keepsTheNameVerbatim()
    {
        const QString name = QStringLiteral("<b>Ä & %1</b>\n\U0001F600");
        QString text;
        auto probe = DialogProbe::recordText(text);
        showTime(s(name));
        QCOMPARE(q(lastUser), name);
    }
};

SHOWTIME_TEST_MAIN(TestCallRecord)
#include "tst_callrecord.moc"
