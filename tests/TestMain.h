#pragma once

#include <forms/Forms.h>

#include <QTest>

// Tests run inside the application object the program itself would have.
#define SHOWTIME_TEST_MAIN(TestClass)                                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TApplication application;                                                                                      \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
