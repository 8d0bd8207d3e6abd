// The application object and message boxes, the same on both systems; a backend starts
// the program and runs its message loop.
#include "core/WindowLayer.h"
#include "platform/Resources.h"
#include "platform/Trace.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp* platform::NamedApplication(const char* programName) {
    CWinApp* app = AfxGetApp();
    if (!app) {
        AfxTrace("No application object.\n");
        return nullptr;
    }
    if (!app->m_pszAppName) app->m_pszAppName = programName;
    return app;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    m_pszAppName = lpszAppName;
    g_app = this;
}

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_app; }

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT /*nIDHelp*/) {
    return platform::ShowMessage(lpszText, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT /*nIDHelp*/) {
    return platform::ShowMessage(FindStringResource(nIDPrompt), nType);
}
