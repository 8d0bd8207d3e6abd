// The terminal tests' entry point on Windows: the common controls, then GoogleTest.
// (Under Wine, the network is the private one of scripts/in-netns.)
#include "win32/Win32.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Window.h"

namespace harness::internal {
void ForgetPendingAnswers();
}

namespace {

// Answers arranged by one test never reach the next one's windows.
class ForgetAnswersAtTestEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& /*info*/) override {
        harness::internal::ForgetPendingAnswers();
    }
};

std::string BaseName(const char* path) {
    std::string name = path ? path : "";
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES;
    ::InitCommonControlsEx(&controls);
    static const std::string programName = BaseName(argc > 0 ? argv[0] : nullptr);
    if (CWinApp* app = AfxGetApp(); app && !app->m_pszAppName)
        app->m_pszAppName = programName.c_str();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetAnswersAtTestEnd);
    return RUN_ALL_TESTS();
}
