#pragma once

#include <QApplication>
#include <QTest>

namespace testsupport {

// Points HOME and the XDG folders at a fresh temporary tree that lives as long as
// the process, and selects the offscreen platform unless one is set.
void prepareEnvironment();
// The root of that tree.
QString environmentRoot();

// Lets requests still in flight end (the test's servers are gone by now) before the
// application goes: a reply alive at exit leaves the network thread's objects unfreed.
void settleNetwork();

} // namespace testsupport

// Like QTEST_MAIN, but every test program starts in its own empty home.
#define QUILTRA_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        testsupport::prepareEnvironment();                                                         \
        QApplication app(argc, argv);                                                              \
        app.setApplicationName(QStringLiteral("orvanta-studio"));                                  \
        int result = 0;                                                                            \
        {                                                                                          \
            TestObject tc;                                                                         \
            result = QTest::qExec(&tc, argc, argv);                                                \
        }                                                                                          \
        testsupport::settleNetwork();                                                              \
        return result;                                                                             \
    }
