/*
 * Passes each accept notification to the dialog's AcceptClient, whatever its error code; m_pDlg
 * must still be valid whenever one arrives.
 */
#include "ListeningSocket.h"

#include "ZarvioDlg.h"

IMPLEMENT_DYNAMIC(CListeningSocket, CSocket)

CListeningSocket::CListeningSocket(CTerminalDlg* pDlg) : m_pDlg(pDlg) {}

CListeningSocket::~CListeningSocket() = default;

void CListeningSocket::AssertValid() const { CSocket::AssertValid(); }

void CListeningSocket::Dump(CDumpContext& dc) const { CSocket::Dump(dc); }

void CListeningSocket::OnAccept(int /*nErrorCode*/) { m_pDlg->AcceptClient(); }
