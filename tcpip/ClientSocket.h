// One accepted TCP connection: shows what it receives, reports its close.
#pragma once

#include "platform/Socket.h"

class CTerminalDlg;

class CClientSocket : public CSocket {
    DECLARE_DYNAMIC(CClientSocket)

public:
    explicit CClientSocket(CTerminalDlg* pDlg);
    ~CClientSocket() override;

    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
    void OnReceive(int nErrorCode) override;
    void OnClose(int nErrorCode) override;

    // The peer's address and port, as they were when it was accepted.
    void GetPeer(CString& rAddress, UINT& rPort);
    // Remembers the peer as it is right after the accept.
    void RememberPeer();

    CTerminalDlg* const m_pDlg;

private:
    CString m_strAcceptedAddress = "0.0.0.0";
    UINT m_nAcceptedPort = 0;
};
