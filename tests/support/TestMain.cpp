// The tests' entry point: a QApplication on the offscreen platform, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <cstdio>
#include <string>

#include "platform/Window.h"
#include "support/PrivateNetwork.h"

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
    const std::string whole = path ? path : "";
    const size_t slash = whole.find_last_of('/');
    return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (!EnterPrivateNetwork())
        std::fprintf(stderr, "note: no private network; tests share the machine's\n");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // Settings that dialogs keep (the last folder, for one) stay out of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    static const std::string programName = BaseName(argc > 0 ? argv[0] : nullptr);
    if (CWinApp* app = AfxGetApp(); app && !app->m_pszAppName)
        app->m_pszAppName = programName.c_str();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetAnswersAtTestEnd);
    return RUN_ALL_TESTS();
}
