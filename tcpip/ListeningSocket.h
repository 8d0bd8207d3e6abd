// The TCP listener: hands every pending connection to the terminal.
#pragma once

#include "platform/Socket.h"

class CTerminalDlg;

class CListeningSocket : public CSocket {
    DECLARE_DYNAMIC(CListeningSocket)

public:
    explicit CListeningSocket(CTerminalDlg* pDlg);
    ~CListeningSocket() override;

    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
    void OnAccept(int nErrorCode) override;

    CTerminalDlg* const m_pDlg;
};
