// The tests' entry point on Windows (the window and the terminal suites): the common
// controls, then GoogleTest.
// (Under Wine, the network is the private one of scripts/in-netns.)
#include "win32/Win32.h"

#include <gtest/gtest.h>

#include "support/TestRun.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES;
    ::InitCommonControlsEx(&controls);
    return harness::RunAllTests(argc > 0 ? argv[0] : nullptr);
}
