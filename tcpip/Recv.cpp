#include "Recv.h"

#include <cstring>

#include "ZarvioDlg.h"
#include "platform/Trace.h"

CDatagramSocket::CDatagramSocket(CTerminalDlg* pDlg) : m_pDlg(pDlg) {}

CDatagramSocket::~CDatagramSocket() = default;

void CDatagramSocket::OnReceive(int nErrorCode) {
    unsigned char buffer[2048];
    CString strSender;
    UINT nSenderPort = 0;
    const int nReceived = ReceiveFrom(buffer, 1024, strSender, nSenderPort, 0);
    if (nReceived == 0) {
        TRACE("ERROR!");
    } else if (nReceived > 0 && nReceived <= 1024) {
        buffer[nReceived] = '\0';
        m_pDlg->m_ctlRemoteIp.SetAddress(ntohl(inet_addr(strSender)));
        m_pDlg->m_nRemotePort = static_cast<WORD>(nSenderPort);
        m_pDlg->UpdateData(FALSE);
        m_pDlg->ShowReceived(buffer, nReceived);
    }
    CAsyncSocket::OnReceive(nErrorCode);
}
