// The application: starts the socket support and runs the terminal window.
#pragma once

#include "platform/Window.h"
#include "resource.h"

class CTerminalApp : public CWinApp {
public:
    CTerminalApp();
    ~CTerminalApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CTerminalApp theApp;
