#pragma once

#include <forms/Forms.h>

#include <QString>
#include <QTest>

// The layer's text and Qt's, for comparing what the program holds with what
// the widgets show.
inline QString q(const String &text)
{
    return QString::fromStdU16String(text.Utf16());
}

inline String s(const QString &text)
{
    return String(text.toStdU16String());
}

// Tests run inside the application object the program itself would have.
#define SHOWTIME_TEST_MAIN(TestClass)                                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TApplication application;                                                                                      \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
