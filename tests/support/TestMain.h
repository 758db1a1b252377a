#pragma once

#include <QApplication>
#include <QTest>

namespace testsupport {

// Points HOME and the XDG folders at a fresh temporary tree that lives as long as
// the process, and selects the offscreen platform unless one is set.
void prepareEnvironment();
// The root of that tree.
QString environmentRoot();

} // namespace testsupport

// Like QTEST_MAIN, but every test program starts in its own empty home.
#define QUILTRA_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        testsupport::prepareEnvironment();                                                         \
        QApplication app(argc, argv);                                                              \
        app.setApplicationName(QStringLiteral("orvanta-studio"));                                  \
        TestObject tc;                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
