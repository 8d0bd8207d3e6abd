#include "ZarvioDlg.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ClientSocket.h"
#include "ListeningSocket.h"
#include "Recv.h"
#include "platform/Socket.h"
#include "platform/Trace.h"

// ---------------------------------------------------------------- About box

CAboutDlg::CAboutDlg() : CDialog(CAboutDlg::IDD) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

// ---------------------------------------------------------------- terminal state

CTerminalDlg::CTerminalDlg(CWnd* pParent)
    : CDialog(CTerminalDlg::IDD, pParent), m_clientList(10) {
    m_bHexDisplay = FALSE;
    m_bHexSend = FALSE;
    m_bAutoSend = FALSE;
    m_nRemotePort = 1234;
    m_nLocalPort = 7905;
    m_strSend = "";
    m_strReceive = "";
    m_nSendPeriod = 3000;
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
    m_renderBuf[0] = '\0';
    m_logBuf[0] = '\0';
    m_sendText[0] = '\0';
    // The check loop of EncodeHexSend reads indexes 4 to 34 even for a shorter frame, so these
    // bytes must be defined from the start.
    std::memset(m_sendFrame, 0, sizeof m_sendFrame);
    std::memset(m_localIps, 0, sizeof m_localIps);
}

CTerminalDlg::~CTerminalDlg() {
    // The window's end has dropped the TCP side; this only frees what a window that
    // never ran may still hold.
    while (!m_clientList.IsEmpty()) delete static_cast<CClientSocket*>(m_clientList.RemoveHead());
    delete m_pListenSocket;
    delete m_pUdpSocket;
}

// One call moves all bound settings at once, into the members for UpdateData(TRUE) and into the
// controls for UpdateData(FALSE). The protocol is not bound here; the radio button handlers set
// m_nProtocol.
void CTerminalDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CLIENT_LIST, m_ctlClientList);
    DDX_Control(pDX, IDC_RECEIVE_TEXT, m_ctlReceive);
    DDX_Control(pDX, IDC_LOCAL_IP, m_ctlLocalIp);
    DDX_Control(pDX, IDC_REMOTE_IP, m_ctlRemoteIp);
    DDX_Check(pDX, IDC_HEX_DISPLAY, m_bHexDisplay);
    DDX_Check(pDX, IDC_HEX_SEND, m_bHexSend);
    DDX_Check(pDX, IDC_AUTO_SEND, m_bAutoSend);
    DDX_Text(pDX, IDC_REMOTE_PORT, m_nRemotePort);
    DDX_Text(pDX, IDC_LOCAL_PORT, m_nLocalPort);
    DDX_Text(pDX, IDC_SEND_TEXT, m_strSend);
    DDX_Text(pDX, IDC_RECEIVE_TEXT, m_strReceive);
    DDX_Text(pDX, IDC_SEND_PERIOD, m_nSendPeriod);
}

BEGIN_MESSAGE_MAP(CTerminalDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_CLEAR, OnClear)
ON_BN_CLICKED(IDC_SEND, SendData)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_AUTO_SEND, OnAutoSend)
ON_BN_CLICKED(IDC_HEX_DISPLAY, OnHexDisplay)
ON_BN_CLICKED(IDC_HEX_SEND, OnHexSend)
ON_NOTIFY(IPN_FIELDCHANGED, IDC_REMOTE_IP, OnFieldchangedRemoteIp)
ON_EN_CHANGE(IDC_REMOTE_PORT, OnChangeRemotePort)
ON_EN_CHANGE(IDC_LOCAL_PORT, OnChangeLocalPort)
ON_EN_CHANGE(IDC_SEND_PERIOD, OnChangeSendPeriod)
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_LOCAL_IP, OnSelchangeLocalIp)
ON_BN_CLICKED(IDC_SAVE, OnSave)
ON_EN_UPDATE(IDC_SEND_PERIOD, OnUpdateSendPeriod)
ON_EN_KILLFOCUS(IDC_SEND_PERIOD, OnKillfocusSendPeriod)
ON_EN_CHANGE(IDC_SEND_TEXT, OnChangeSendText)
ON_EN_CHANGE(IDC_RECEIVE_TEXT, OnChangeReceiveText)
ON_BN_CLICKED(IDC_RADIO_UDP, OnRadioUdp)
ON_BN_CLICKED(IDC_RADIO_TCP, OnRadioTcp)
ON_LBN_SELCHANGE(IDC_CLIENT_LIST, OnSelchangeClientList)
END_MESSAGE_MAP()

// ---------------------------------------------------------------- start-up

BOOL CTerminalDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    CMenu* pSysMenu = GetSystemMenu(FALSE);
    if (pSysMenu != nullptr) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // The name found by the second call feeds the third, whose first address lands in
    // m_strLocalIp, where OpenDatagramSocket below picks it up.
    TRACE("StartUp RetCode: %d\n", StartUp());
    TRACE("GetLocalHostName RetCode: %d\n", GetLocalHostName(m_strHostName));
    TRACE("GetIPAddress RetCode: %d\n", GetIPAddress(m_strHostName, m_strLocalIp));

    m_ctlRemoteIp.SetAddress(0);
    m_renderBuf[0] = '\0';
    m_logBuf[0] = '\0';
    m_nTimer = 0;
    m_nSendPeriod = 3000;
    UpdateData(FALSE);

    m_nProtocol = 0;
    m_nClientCount = 0;
    m_nCurClient = -1;
    m_pListenSocket = nullptr;
    m_pCurClient = nullptr;

    OpenDatagramSocket();
    return TRUE;
}

int CTerminalDlg::StartUp() {
    WSADATA wsaData;
    const WORD wVersionRequested = MAKEWORD(2, 0);
    const int nError = WSAStartup(wVersionRequested, &wsaData);
    if (nError != 0) return nError;
    // WSAStartup can succeed with another version than the one asked for; that success still has
    // to be paired with a WSACleanup.
    if (LOBYTE(wsaData.wVersion) != 2 || HIBYTE(wsaData.wVersion) != 0) {
        WSACleanup();
        return WSAVERNOTSUPPORTED;
    }
    m_bSocketLayerStarted = TRUE;
    return 0;
}

int CTerminalDlg::GetLocalHostName(CString& strHostName) {
    char szHostName[256];
    if (gethostname(szHostName, sizeof szHostName) != 0) {
        strHostName = "Not available";
        return WSAGetLastError();
    }
    szHostName[sizeof szHostName - 1] = '\0';
    strHostName = szHostName;
    return 0;
}

int CTerminalDlg::GetIPAddress(const CString& strHostName, CString& strFirstIp) {
    hostent* pHost = gethostbyname(strHostName);
    if (pHost == nullptr) {
        strFirstIp = "";
        return WSAGetLastError();
    }
    for (int i = 0; i < 10 && pHost->h_addr_list[i] != nullptr; ++i) {
        in_addr address;
        std::memcpy(&address.s_addr, pHost->h_addr_list[i], 4);
        std::snprintf(m_localIps[i], sizeof m_localIps[i], "%s", inet_ntoa(address));
        // Row i of the box stands for m_localIps[i], which TakeSelectedLocalIp relies on, so the
        // box must stay unsorted.
        m_ctlLocalIp.AddString(m_localIps[i]);
    }
    // A lookup that gives no address leaves the first address empty.
    strFirstIp = m_localIps[0];
    m_ctlLocalIp.SetCurSel(0);
    return 0;
}

int CTerminalDlg::CleanUp() { return WSACleanup() == 0 ? 0 : WSAGetLastError(); }

// ---------------------------------------------------------------- shut-down

void CTerminalDlg::ShutDown() {
    // Closing with OK gets here twice, from OnOK and again from OnDestroy. The zeroed timer, the
    // emptied client list and the cleared flag keep the second run from repeating that work.
    if (m_nTimer != 0) {
        KillTimer(TIMER_AUTO_SEND);
        m_nTimer = 0;
    }
    if (m_pUdpSocket != nullptr) m_pUdpSocket->Close();
    DropAllClients();
    if (m_bSocketLayerStarted) {
        m_bSocketLayerStarted = FALSE;
        TRACE("CleanUp RetCode: %d\n", CleanUp());
    }
}

void CTerminalDlg::OnOK() {
    ShutDown();
    CDialog::OnOK();
}

// Closing from the system menu bypasses OnOK, so the shut-down has to hang on the window's end as
// well.
void CTerminalDlg::OnDestroy() {
    CDialog::OnDestroy();
    ShutDown();
}

// ---------------------------------------------------------------- window

void CTerminalDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // Windows uses the low four bits of a system command itself, so they are masked off, and
    // IDM_ABOUTBOX must have them clear to match.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CTerminalDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    const int x = (rect.Width() - cxIcon + 1) / 2;
    const int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CTerminalDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

// ---------------------------------------------------------------- receive log

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the bulk rendering reads words little-endian");

// Hex pairs with their space, one 4-byte word per byte value (the fourth byte is spare).
struct HexPairs {
    uint32_t words[256];
    HexPairs() {
        static const char kDigits[] = "0123456789ABCDEF";
        for (int value = 0; value < 256; ++value) {
            // 0x4F gives '4', 'F', ' ' and a zero, which is the word 0x00204634.
            const char pair[4] = {kDigits[value >> 4], kDigits[value & 0x0F], ' ', '\0'};
            std::memcpy(&words[value], pair, sizeof pair);
        }
    }
};

// Sixteen bytes side by side; a comparison gives -1 in each byte where it holds, else 0.
typedef signed char Lanes __attribute__((vector_size(16)));

// How many of sixteen bytes, from the first, lie in 0x20..0x7F (as signed bytes, those
// above 0x1F).
int PlainPrefix(Lanes sixteen) {
    const Lanes plain = sixteen > (Lanes{} + 0x1F);
    uint64_t low = 0;
    uint64_t high = 0;
    std::memcpy(&low, &plain, sizeof low);
    std::memcpy(&high, reinterpret_cast<const char*>(&plain) + sizeof low, sizeof high);
    // A lane that holds is 0xFF, so the lowest set bit of ~low marks the first other byte: for
    // "AB" and a line feed that is bit 16, and 16 / 8 = 2.
    if (~low != 0) return __builtin_ctzll(~low) / 8;
    return ~high != 0 ? 8 + __builtin_ctzll(~high) / 8 : 16;
}

}  // namespace

// Hex turns the bytes 41 0A into "41 0A ", three characters a byte; text turns 'A', line feed, 07
// into 'A', line feed, '?', one character a byte.
int CTerminalDlg::RenderChunk(const unsigned char* data, int count, BOOL bHex, char* out) {
    int n = 0;
    if (bHex) {
        static const HexPairs kPairs;
        const uint32_t* const words = kPairs.words;
        int i = 0;
        // Four bytes make twelve characters: eight and four, put together from their words.
        for (; i + 4 <= count; i += 4, n += 12) {
            const uint64_t third = words[data[i + 2]];
            // The second word, shifted by three bytes, starts on the first one's spare byte, and
            // the third adds its two digits; its space, pushed out at the top, comes first in
            // last4.
            const uint64_t first8 =
                words[data[i]] | uint64_t{words[data[i + 1]]} << 24 | third << 48;
            const uint32_t last4 = static_cast<uint32_t>(third >> 16) | words[data[i + 3]] << 8;
            std::memcpy(out + n, &first8, sizeof first8);
            std::memcpy(out + n + 8, &last4, sizeof last4);
        }
        // Each word's spare byte is overwritten by the next pair, or by the terminator.
        for (; i < count; ++i, n += 3) std::memcpy(out + n, &words[data[i]], 4);
    } else {
        // Each branch writes as many characters as it takes bytes, so n stays equal to i and out
        // never needs more than count + 1 here.
        for (int i = 0; i < count;) {
            // Plain ASCII sixteen bytes at a time, up to the first byte that is not.
            if (i + 16 <= count) {
                Lanes sixteen;
                std::memcpy(&sixteen, data + i, sizeof sixteen);
                std::memcpy(out + n, &sixteen, sizeof sixteen);  // out has room: n == i
                const int plain = PlainPrefix(sixteen);
                i += plain;
                n += plain;
                if (plain == 16) continue;
            }
            const unsigned char byte = data[i];
            if (byte >= 0x20 && byte <= 0x7F) {
                out[n++] = static_cast<char>(byte);
            } else if (byte >= 0x80 && i + 1 < count && data[i + 1] >= 0x80) {
                // Two neighbouring bytes from 0x80 up pass as a pair; one alone, before ASCII or
                // at the chunk's end, becomes '?'.
                out[n++] = static_cast<char>(byte);
                out[n++] = static_cast<char>(data[++i]);
            } else if (byte == '\r' || byte == '\n') {
                out[n++] = static_cast<char>(byte);
            } else {
                // A zero byte lands here too, so it cannot cut short the log that AppendLogLine
                // measures with strlen.
                out[n++] = '?';
            }
            ++i;
        }
    }
    out[n] = '\0';
    return n;
}

void CTerminalDlg::RefreshReceiveBox() {
    UpdateData(FALSE);
    m_ctlReceive.LineScroll(m_ctlReceive.GetLineCount(), 0);
}

void CTerminalDlg::AppendToLog(int logLength, const char* text, int length) {
    if (logLength + length > kLogCapacity) {
        // No room left: the log is dropped as a whole, as a long log is for a chunk.
        logLength = 0;
        if (length > kLogCapacity) length = kLogCapacity;
    }
    std::memcpy(m_logBuf + logLength, text, static_cast<size_t>(length));
    logLength += length;
    m_logBuf[logLength] = '\0';
    m_strReceive.Assign(m_logBuf, static_cast<size_t>(logLength));
    m_strLogSet = m_strReceive;
}

void CTerminalDlg::ShowReceived(const unsigned char* data, int count) {
    UpdateData(TRUE);

    // The box's text, with the operator's edits, becomes the log; a long one is dropped.
    int logLength = m_strReceive.GetLength();
    if (logLength > kLogDropLength) logLength = 0;
    if (!m_strReceive.SharesBufferWith(m_strLogSet))
        std::memcpy(m_logBuf, m_strReceive.GetString(), static_cast<size_t>(logLength));
    m_logBuf[logLength] = '\0';

    m_renderBuf[0] = '\0';
    const int renderLength = count > 0 ? RenderChunk(data, count, m_bHexDisplay, m_renderBuf) : 0;
    AppendToLog(logLength, m_renderBuf, renderLength);
    RefreshReceiveBox();
}

void CTerminalDlg::AppendLogLine(const char* line) {
    AppendToLog(static_cast<int>(std::strlen(m_logBuf)), line, static_cast<int>(std::strlen(line)));
    RefreshReceiveBox();
}

void CTerminalDlg::OnClear() {
    m_renderBuf[0] = '\0';
    m_logBuf[0] = '\0';
    m_strReceive.Empty();
    m_strLogSet = m_strReceive;
    UpdateData(FALSE);
}

void CTerminalDlg::OnSave() {
    UpdateData(TRUE);
    CFileDialog dlg(FALSE, "*.txt", "temp.txt", OFN_OVERWRITEPROMPT, "*.txt");
    if (dlg.DoModal() != IDOK) return;

    CFile file;
    CFileException error;
    if (!file.Open(dlg.GetPathName(), CFile::modeCreate | CFile::modeWrite, &error)) {
        char szReason[512];
        error.GetErrorMessage(szReason, sizeof szReason);
        AfxMessageBox(szReason, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    file.Write(m_strReceive.GetString(), static_cast<UINT>(m_strReceive.GetLength()));
    file.Close();
}

// ---------------------------------------------------------------- hex send encoding

int CTerminalDlg::HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    // Any other character counts as 0, so "G1" gives 0x01, and the terminator can stand in for a
    // missing second digit.
    return 0;
}

int CTerminalDlg::EncodeHexSend() {
    // A hex send takes at most kSendTextCapacity characters of the send text.
    int n = m_strSend.GetLength();
    if (n > kSendTextCapacity) n = kSendTextCapacity;
    std::memcpy(m_sendText, m_strSend.GetString(), static_cast<size_t>(n));
    m_sendText[n] = '\0';

    // Rounds n up to whole groups of two digits and a separator: "41 4" has 4 characters, becomes
    // 6 and gives 2 bytes, 0x41 and 0x40.
    if (n % 3 != 0) ++n;
    if (n % 3 != 0) ++n;
    const int count = n / 3;
    for (int i = 0; i < count; ++i) {
        // The separator, group[2], is not looked at. At most 4095 / 3 = 1365 groups arise, inside
        // the 2048 bytes of m_sendFrame.
        const char* group = m_sendText + 3 * i;
        m_sendFrame[i] =
            static_cast<unsigned char>(HexDigitValue(group[0]) * 16 + HexDigitValue(group[1]));
    }

    // The XOR of bytes 4 to 34 replaces whatever the text gave for byte 35. The count stays as the
    // text made it, so the check byte is part of the frame from 36 bytes on.
    unsigned char check = 0;
    for (int i = kCheckFirst; i <= kCheckLast; ++i) check ^= m_sendFrame[i];
    m_sendFrame[kCheckByteIndex] = check;
    return count;
}

// ---------------------------------------------------------------- UDP endpoint

void CTerminalDlg::OpenDatagramSocket() {
    if (m_pUdpSocket != nullptr) {
        m_pUdpSocket->Close();
        delete m_pUdpSocket;
    }
    m_pUdpSocket = new CDatagramSocket(this);
    m_pUdpSocket->Create(m_nLocalPort, SOCK_DGRAM, FD_READ, m_strLocalIp);
}

void CTerminalDlg::TakeSelectedLocalIp() {
    // With no row selected GetCurSel gives -1, and m_strLocalIp keeps its former value.
    const int nSelected = m_ctlLocalIp.GetCurSel();
    if (nSelected >= 0 && nSelected < 10 && nSelected < m_ctlLocalIp.GetCount())
        m_strLocalIp = m_localIps[nSelected];
}

void CTerminalDlg::OnChangeLocalPort() {
    // EN_CHANGE comes with each edit, so typing 7905 digit by digit opens the socket for 7, 79,
    // 790 and then 7905.
    UpdateData(TRUE);
    OpenDatagramSocket();
}

void CTerminalDlg::OnSelchangeLocalIp() {
    UpdateData(TRUE);
    TakeSelectedLocalIp();
    OpenDatagramSocket();
}

void CTerminalDlg::OnRadioUdp() {
    m_nProtocol = 0;
    UpdateData(TRUE);
    TakeSelectedLocalIp();
    OpenDatagramSocket();
}

// ---------------------------------------------------------------- TCP server

void CTerminalDlg::OnRadioTcp() {
    m_nProtocol = 1;
    UpdateData(TRUE);
    TakeSelectedLocalIp();

    CString strBanner;
    strBanner.Format("\r\nName:%s  IP:%s (Port:%d)\r\n", m_strHostName.GetString(),
                     m_strLocalIp.GetString(), m_nLocalPort);
    AppendLogLine(strBanner);

    DropAllClients();
    m_pListenSocket = new CListeningSocket(this);
    if (m_pListenSocket->Create(m_nLocalPort, SOCK_STREAM))
        m_pListenSocket->Listen(5);
}

void CTerminalDlg::AppendClientLine(CClientSocket* pClient, const char* format) {
    CString strPeer;
    UINT nPeerPort = 0;
    pClient->GetPeer(strPeer, nPeerPort);
    CString strLine;
    strLine.Format(format, strPeer.GetString(), static_cast<int>(nPeerPort));
    AppendLogLine(strLine);
}

void CTerminalDlg::AcceptClient() {
    CClientSocket* pClient = new CClientSocket(this);
    // Accept runs before the count is tested, so at the limit the waiting connection is still
    // taken, then given up with its object.
    if (!m_pListenSocket->Accept(*pClient) || m_nClientCount == 32767) {
        // A failed accept, or one client more than the count can hold.
        delete pClient;
        return;
    }
    pClient->RememberPeer();
    m_clientList.AddTail(pClient);
    AppendClientLine(pClient, "%s(%04i) - Connected!");

    // The first client becomes the selected one; later ones leave the selection alone. The count
    // goes up before the refresh, which sets a selection only for a nonzero count.
    if (m_nClientCount == 0) m_nCurClient = 0;
    ++m_nClientCount;
    RefreshClientList();
}

// With three clients and number 2 selected, removing 0 moves the selection to 1, which is the same
// client. Removing 2 itself leaves two clients, so 2 lies past the end and becomes 1. Removing the
// only client gives -1, no selection.
void CTerminalDlg::AdjustSelectionAfterDrop(short removed, short& nCurClient,
                                            short& nClientCount) {
    if (removed < nCurClient) nCurClient = static_cast<short>(nCurClient - 1);
    nClientCount = static_cast<short>(nClientCount - 1);
    if (nCurClient >= nClientCount) nCurClient = static_cast<short>(nCurClient - 1);
}

void CTerminalDlg::DropClient(CClientSocket* pClient) {
    AppendClientLine(pClient, "%s(%04i) - Disconnect!");

    pClient->Close();
    short nRemoved = 0;
    for (POSITION pos = m_clientList.GetHeadPosition(); pos != nullptr; ++nRemoved) {
        // GetNext moves pos on, so current keeps the node for RemoveAt. The break skips
        // ++nRemoved, which leaves the client's index there.
        const POSITION current = pos;
        if (m_clientList.GetNext(pos) == pClient) {
            m_clientList.RemoveAt(current);
            break;
        }
    }
    // pClient is gone from here on, so a caller must not touch it afterwards. RefreshClientList
    // then replaces m_pCurClient, which may still point to it.
    delete pClient;

    AdjustSelectionAfterDrop(nRemoved, m_nCurClient, m_nClientCount);
    RefreshClientList();
}

void CTerminalDlg::DropAllClients() {
    while (!m_clientList.IsEmpty()) delete static_cast<CClientSocket*>(m_clientList.RemoveHead());
    m_nClientCount = 0;
    m_nCurClient = -1;
    m_ctlClientList.ResetContent();
    delete m_pListenSocket;
    m_pListenSocket = nullptr;
    m_pCurClient = nullptr;
}

// Rebuilds the box and m_pCurClient from the list and m_nCurClient, so these two have to be right
// before the call. Rows follow the list's order, which lets OnSelchangeClientList use a row number
// as a list index.
void CTerminalDlg::RefreshClientList() {
    m_ctlClientList.ResetContent();
    m_pCurClient = nullptr;
    short i = 0;
    for (POSITION pos = m_clientList.GetHeadPosition(); pos != nullptr; ++i) {
        auto* pClient = static_cast<CClientSocket*>(m_clientList.GetNext(pos));
        if (i == m_nCurClient) m_pCurClient = pClient;
        CString strPeer;
        UINT nPeerPort = 0;
        pClient->GetPeer(strPeer, nPeerPort);
        CString strRow;
        strRow.Format("%04i:%s", static_cast<int>(nPeerPort), strPeer.GetString());
        m_ctlClientList.AddString(strRow);
    }
    if (m_nClientCount != 0) m_ctlClientList.SetCurSel(m_nCurClient);
}

void CTerminalDlg::OnSelchangeClientList() {
    const int nSelected = m_ctlClientList.GetCurSel();
    CString strLine;
    strLine.Format("select change list:%i", nSelected);
    AppendLogLine(strLine);

    m_nCurClient = static_cast<short>(nSelected);
    // A selection of -1 leaves m_pCurClient null, and SendData then sends nothing over TCP.
    const POSITION pos = nSelected < 0 ? nullptr : m_clientList.FindIndex(nSelected);
    m_pCurClient = pos == nullptr ? nullptr : static_cast<CClientSocket*>(m_clientList.GetAt(pos));
}

// ---------------------------------------------------------------- sending

void CTerminalDlg::SendData() {
    UpdateData(TRUE);

    DWORD dwAddress = 0;
    m_ctlRemoteIp.GetAddress(dwAddress);
    in_addr address;
    address.s_addr = ntohl(dwAddress);
    char szRemoteIp[16];
    std::snprintf(szRemoteIp, sizeof szRemoteIp, "%s", inet_ntoa(address));

    const void* data;
    int length;
    if (m_bHexSend) {
        length = EncodeHexSend();
        data = m_sendFrame;
    } else {
        data = m_strSend.GetString();
        length = m_strSend.GetLength();
    }

    if (m_nProtocol == 0 && m_pUdpSocket != nullptr)
        m_pUdpSocket->SendTo(data, length, m_nRemotePort, szRemoteIp, 0);
    if (m_pCurClient != nullptr && m_nProtocol != 0) m_pCurClient->Send(data, length, 0);
}

void CTerminalDlg::OnTimer(UINT nIDEvent) {
    if (nIDEvent == TIMER_AUTO_SEND) SendData();
    CDialog::OnTimer(nIDEvent);
}

void CTerminalDlg::OnAutoSend() {
    UpdateData(TRUE);
    if (m_bAutoSend) {
        // A nonzero m_nTimer means that the timer runs. SetTimer gives 0 on failure, which keeps
        // that rule true.
        m_nTimer = static_cast<UINT>(
            SetTimer(TIMER_AUTO_SEND, static_cast<UINT>(m_nSendPeriod), nullptr));
        if (m_nTimer == 0) AfxMessageBox("Set Timer1 failure!", MB_OK);
    } else if (m_nTimer != 0) {
        KillTimer(TIMER_AUTO_SEND);
        m_nTimer = 0;
    }
}

void CTerminalDlg::OnKillfocusSendPeriod() {
    const BOOL bRunning = m_nTimer != 0;
    // A running timer keeps the period it was started with, so it is stopped here and started
    // again with the edited one.
    if (bRunning) KillTimer(TIMER_AUTO_SEND);
    UpdateData(TRUE);
    if (bRunning) {
        m_nTimer = static_cast<UINT>(
            SetTimer(TIMER_AUTO_SEND, static_cast<UINT>(m_nSendPeriod), nullptr));
        if (m_nTimer == 0) AfxMessageBox("Set Timer1 failure!", MB_OK);
    }
}

void CTerminalDlg::OnChangeSendPeriod() { UpdateData(TRUE); }

void CTerminalDlg::OnUpdateSendPeriod() {}

void CTerminalDlg::OnHexDisplay() { UpdateData(TRUE); }

void CTerminalDlg::OnHexSend() { UpdateData(TRUE); }

void CTerminalDlg::OnFieldchangedRemoteIp(NMHDR* /*pNMHDR*/, LRESULT* pResult) {
    *pResult = 0;
    UpdateData(TRUE);
}

void CTerminalDlg::OnChangeRemotePort() { UpdateData(TRUE); }

// Keeps the member in step: AppendLogLine writes the members back without reading the controls
// first, and would otherwise undo what was typed.
void CTerminalDlg::OnChangeSendText() { UpdateData(TRUE); }

void CTerminalDlg::OnChangeReceiveText() { UpdateData(TRUE); }
