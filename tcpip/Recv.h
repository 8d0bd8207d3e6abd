// The terminal's datagram socket: shows every datagram it receives.
#pragma once

#include "platform/Socket.h"

class CTerminalDlg;

class CDatagramSocket : public CAsyncSocket {
public:
    explicit CDatagramSocket(CTerminalDlg* pDlg);
    ~CDatagramSocket() override;

    void OnReceive(int nErrorCode) override;

    CTerminalDlg* const m_pDlg;
};
