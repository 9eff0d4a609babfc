#pragma once
// The test programs of a folder are linked into one executable, their sources
// compiled a few at a time (cmake/testerui.cmake says why). Included first in
// each such batch: QTEST_MAIN and its kin then register the test under its
// source file's name instead of defining main(), and the executable's main
// (testprogram.cpp) runs the one named on its command line:
//     <folder>_tests tst_<topic> [QtTest options]

#include <QtTest/QtTest>

namespace testsupport {

using TestProgramMain = int (*)(int argc, char** argv);

// Registers the test of `sourceFile` (its base name is the test's name).
bool registerTestProgram(const char* sourceFile, TestProgramMain run);

} // namespace testsupport

// Qt's QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN all expand to this
// one wrapper; the body is Qt's own, in a function of the test's instead of main().
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...)                                                     \
    static int testeruiTestMain_##TestObject(int argc, char* argv[])                          \
    {                                                                                          \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                    \
        __VA_ARGS__                                                                            \
        TestObject tc;                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                             \
        return QTest::qExec(&tc, argc, argv);                                                  \
    }                                                                                          \
    [[maybe_unused]] static const bool testeruiTestRegistered_##TestObject =                   \
        testsupport::registerTestProgram(__FILE__, testeruiTestMain_##TestObject);
