/*
 * Runs the terminal dialog modally as the program's whole life, and stops before it with a message
 * if the sockets cannot start.
 */
#include "Zarvio.h"

#include "ZarvioDlg.h"
#include "platform/Socket.h"

BEGIN_MESSAGE_MAP(CTerminalApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CTerminalApp::CTerminalApp() = default;

CTerminalApp::~CTerminalApp() = default;

CTerminalApp theApp;

BOOL CTerminalApp::InitInstance() {
    if (!AfxSocketInit()) {
        AfxMessageBox(IDP_SOCKETS_INIT_FAILED, MB_OK);
        return FALSE;
    }

    AfxEnableControlContainer();
    Enable3dControlsStatic();

    CTerminalDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // dlg ends with this function, so the pointer to it must go first.
    m_pMainWnd = nullptr;

    // No message loop follows: the process ends.
    return FALSE;
}
