// The tests' entry point: a QApplication on the offscreen platform, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <cstdio>

#include "support/PrivateNetwork.h"
#include "support/TestRun.h"

int main(int argc, char** argv) {
    if (!EnterPrivateNetwork())
        std::fprintf(stderr, "note: no private network; tests share the machine's\n");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Settings that dialogs keep (the last folder, for one) stay out of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    return harness::RunAllTests(argc > 0 ? argv[0] : nullptr);
}
