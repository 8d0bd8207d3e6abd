// The terminal window: every setting, buffer and socket of the terminal, and its handlers.
#pragma once

#include "platform/PtrList.h"
#include "platform/Window.h"
#include "resource.h"

class CListeningSocket;
class CClientSocket;
class CDatagramSocket;

#define TIMER_AUTO_SEND 555

class CTerminalDlg : public CDialog {
public:
    explicit CTerminalDlg(CWnd* pParent = nullptr);
    ~CTerminalDlg() override;

    enum { IDD = IDD_TERMINAL_DIALOG };

    // Capacities of the fixed buffers, without their terminators.
    static const int kLogCapacity = 32767;
    static const int kRenderCapacity = 4095;
    static const int kSendTextCapacity = 4095;
    // A log longer than this is dropped when the next chunk arrives.
    static const int kLogDropLength = 4000;
    // Check byte of a hex frame: its index and the indexes it covers.
    static const int kCheckByteIndex = 35;
    static const int kCheckFirst = 4;
    static const int kCheckLast = 34;

    // The receive log.
    void ShowReceived(const unsigned char* data, int count);
    void AppendLogLine(const char* line);
    // Renders one received chunk into out (room for 3 * count + 1); returns its length.
    static int RenderChunk(const unsigned char* data, int count, BOOL bHex, char* out);

    // Hex send encoding.
    static int HexDigitValue(char ch);
    // Encodes m_strSend into m_sendFrame; returns the frame length.
    int EncodeHexSend();

    // The UDP endpoint.
    void OpenDatagramSocket();

    // The TCP side.
    void AcceptClient();
    void DropClient(CClientSocket* pClient);
    void DropAllClients();
    void RefreshClientList();
    // The selection after the client at position removed has left.
    static void AdjustSelectionAfterDrop(short removed, short& nCurClient, short& nClientCount);

    // The one sending path.
    void SendData();

    // Start-up and shut-down of the socket layer.
    int StartUp();
    int GetLocalHostName(CString& strHostName);
    int GetIPAddress(const CString& strHostName, CString& strFirstIp);
    int CleanUp();

    // ---- the terminal state, in declaration order
    int m_nProtocol = 0;  // 0 = UDP, 1 = TCP
    CListeningSocket* m_pListenSocket = nullptr;
    CPtrList m_clientList;  // of CClientSocket*, oldest first
    CString m_strHostName;
    CString m_strLocalIp;
    UINT m_nTimer = 0;
    char m_renderBuf[kRenderCapacity + 1];
    char m_logBuf[kLogCapacity + 1];
    char m_sendText[kSendTextCapacity + 1];
    unsigned char m_sendFrame[2048];
    char m_localIps[10][16];
    CDatagramSocket* m_pUdpSocket = nullptr;
    CListBox m_ctlClientList;
    CEdit m_ctlReceive;
    CComboBox m_ctlLocalIp;
    CIPAddressCtrl m_ctlRemoteIp;
    BOOL m_bHexDisplay;
    BOOL m_bHexSend;
    BOOL m_bAutoSend;
    WORD m_nRemotePort;
    WORD m_nLocalPort;
    CString m_strSend;
    CString m_strReceive;
    int m_nSendPeriod;
    HICON m_hIcon;
    CClientSocket* m_pCurClient = nullptr;
    short m_nCurClient = -1;
    short m_nClientCount = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnClear();
    void OnTimer(UINT nIDEvent);
    void OnAutoSend();
    void OnHexDisplay();
    void OnHexSend();
    void OnFieldchangedRemoteIp(NMHDR* pNMHDR, LRESULT* pResult);
    void OnChangeRemotePort();
    void OnChangeLocalPort();
    void OnChangeSendPeriod();
    void OnDestroy();
    void OnSelchangeLocalIp();
    void OnSave();
    void OnUpdateSendPeriod();
    void OnKillfocusSendPeriod();
    void OnChangeSendText();
    void OnChangeReceiveText();
    void OnRadioUdp();
    void OnRadioTcp();
    void OnSelchangeClientList();

    DECLARE_MESSAGE_MAP()

private:
    void RefreshReceiveBox();
    // Appends to the log of logLength characters and puts the log into m_strReceive.
    void AppendToLog(int logLength, const char* text, int length);
    // An event line about a client: format takes its address and its port.
    void AppendClientLine(CClientSocket* pClient, const char* format);
    // The row of m_localIps at the local address box's selection, if there is one.
    void TakeSelectedLocalIp();
    void ShutDown();

    BOOL m_bSocketLayerStarted = FALSE;
    // m_strReceive as the log last set it: while the read-back still shares its buffer,
    // m_logBuf holds that text already.
    CString m_strLogSet;
};

// The About box.
class CAboutDlg : public CDialog {
public:
    CAboutDlg();

    enum { IDD = IDD_ABOUTBOX };

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
