#include "ClientSocket.h"

#include "ZarvioDlg.h"

IMPLEMENT_DYNAMIC(CClientSocket, CSocket)

CClientSocket::CClientSocket(CTerminalDlg* pDlg) : m_pDlg(pDlg) {}

CClientSocket::~CClientSocket() = default;

void CClientSocket::AssertValid() const { CSocket::AssertValid(); }

void CClientSocket::Dump(CDumpContext& dc) const { CSocket::Dump(dc); }

void CClientSocket::RememberPeer() { GetPeerName(m_strAcceptedAddress, m_nAcceptedPort); }

void CClientSocket::GetPeer(CString& rAddress, UINT& rPort) {
    // A connection's peer never changes: what it was at the accept is what it is now,
    // also once a reset has made the socket layer unable to tell.
    rAddress = m_strAcceptedAddress;
    rPort = m_nAcceptedPort;
}

void CClientSocket::OnReceive(int /*nErrorCode*/) {
    unsigned char buffer[1024];
    const int nReceived = Receive(buffer, sizeof buffer, 0);
    if (nReceived <= 0) return;

    CString strPeer;
    UINT nPeerPort = 0;
    GetPeer(strPeer, nPeerPort);
    m_pDlg->m_ctlRemoteIp.SetAddress(ntohl(inet_addr(strPeer)));
    m_pDlg->m_nRemotePort = static_cast<WORD>(nPeerPort);
    m_pDlg->UpdateData(FALSE);
    m_pDlg->ShowReceived(buffer, nReceived);
}

void CClientSocket::OnClose(int /*nErrorCode*/) { m_pDlg->DropClient(this); }
