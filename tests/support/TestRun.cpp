// The run shared by the test programs' entry points.
#include "support/TestRun.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Window.h"

namespace harness {

namespace {

// Answers arranged by one test never reach the next one's windows.
class ForgetAnswersAtTestEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& /*info*/) override {
        internal::ForgetPendingAnswers();
    }
};

// The file's name without its folder or its extension.
std::string BaseName(const char* path) {
    std::string name = path ? path : "";
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

int RunAllTests(const char* programPath) {
    static const std::string programName = BaseName(programPath);
    if (CWinApp* app = AfxGetApp(); app && !app->m_pszAppName)
        app->m_pszAppName = programName.c_str();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetAnswersAtTestEnd);
    return RUN_ALL_TESTS();
}

}  // namespace harness
