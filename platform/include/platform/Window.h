// Window services: application, dialogs from templates, controls, data exchange,
// event tables, timers, message boxes, the system menu, icons, files.
#pragma once

#include "platform/CString.h"
#include "platform/Object.h"
#include "platform/Types.h"

class CCmdTarget;
class CWnd;
class CMenu;
class CDataExchange;

// ---------------------------------------------------------------- event tables

typedef LRESULT (*MessageThunk)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct MessageMapEntry {
    UINT message;  // WM_COMMAND, WM_NOTIFY, WM_TIMER, ...
    UINT code;     // notification code of WM_COMMAND and WM_NOTIFY, else 0
    UINT id;       // control or command id of WM_COMMAND and WM_NOTIFY, else 0
    MessageThunk thunk;
};

struct MessageMap {
    const MessageMap* (*base)();
    const MessageMapEntry* entries;  // ends with a null thunk
};

class CCmdTarget : public CObject {
public:
    // Runs the first handler that this object's event tables (its own, then its bases')
    // give for the event. FALSE if none does.
    BOOL DispatchEvent(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam,
                       LRESULT* result);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                        \
protected:                                           \
    static const MessageMap* GetThisMessageMap();    \
    const MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
    const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const MessageMap* theClass::GetThisMessageMap() {                            \
        using ThisClass [[maybe_unused]] = theClass;                             \
        typedef baseClass TheBaseClass;                                          \
        static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                  \
    {0, 0, 0, nullptr}};                                                   \
    static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                           \
    }

#define PLATFORM_COMMAND_ENTRY(msg, notifyCode, ctrlId, memberFxn)                  \
    {msg, notifyCode, static_cast<UINT>(ctrlId), [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
         static_cast<ThisClass*>(t)->memberFxn();                                   \
         return 0;                                                                  \
     }},

#define ON_COMMAND(id, memberFxn) PLATFORM_COMMAND_ENTRY(WM_COMMAND, BN_CLICKED, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) PLATFORM_COMMAND_ENTRY(WM_COMMAND, BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) PLATFORM_COMMAND_ENTRY(WM_COMMAND, EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) PLATFORM_COMMAND_ENTRY(WM_COMMAND, EN_UPDATE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) PLATFORM_COMMAND_ENTRY(WM_COMMAND, EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) PLATFORM_COMMAND_ENTRY(WM_COMMAND, CBN_SELCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) PLATFORM_COMMAND_ENTRY(WM_COMMAND, LBN_SELCHANGE, id, memberFxn)

#define ON_NOTIFY(notifyCode, id, memberFxn)                                              \
    {WM_NOTIFY, static_cast<UINT>(notifyCode), static_cast<UINT>(id),                     \
     [](CCmdTarget* t, WPARAM, LPARAM l) -> LRESULT {                                     \
         LRESULT result = 0;                                                              \
         static_cast<ThisClass*>(t)->memberFxn(reinterpret_cast<NMHDR*>(l), &result);     \
         return result;                                                                   \
     }},

#define ON_WM_SYSCOMMAND()                                                      \
    {WM_SYSCOMMAND, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {    \
         static_cast<ThisClass*>(t)->OnSysCommand(static_cast<UINT>(w), l);     \
         return 0;                                                              \
     }},
#define ON_WM_PAINT()                                                           \
    {WM_PAINT, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {             \
         static_cast<ThisClass*>(t)->OnPaint();                                 \
         return 0;                                                              \
     }},
#define ON_WM_QUERYDRAGICON()                                                   \
    {WM_QUERYDRAGICON, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {     \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(t)->OnQueryDragIcon()); \
     }},
#define ON_WM_TIMER()                                                           \
    {WM_TIMER, 0, 0, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT {           \
         static_cast<ThisClass*>(t)->OnTimer(static_cast<UINT>(w));             \
         return 0;                                                              \
     }},
#define ON_WM_DESTROY()                                                         \
    {WM_DESTROY, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {           \
         static_cast<ThisClass*>(t)->OnDestroy();                               \
         return 0;                                                              \
     }},

// ---------------------------------------------------------------- geometry

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator LPRECT() { return this; }  // NOLINT: as the terminal uses it
};

// ---------------------------------------------------------------- windows

typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

// A window: the dialog itself or one of its controls. m_hWnd is the window layer's
// object for it; nullptr until the window exists (or the control is bound).
class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }

    // TRUE: controls into fields; FALSE: fields into controls. FALSE if a field failed.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    CWnd* GetDlgItem(int nID) const;  // nullptr if there is no such control
    int GetDlgCtrlID() const;
    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;

    CMenu* GetSystemMenu(BOOL bRevert) const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;
    BOOL IsIconic() const;
    void GetClientRect(LPRECT rect) const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Periods are clamped to 10 ms .. 0x7FFFFFFF ms. Returns nIDEvent, 0 if not started.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);

    CWnd* SetFocus();
    static CWnd* GetFocus();
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    void Invalidate(BOOL bErase = TRUE);

protected:
    // Default handling of the messages a handler passes on.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    void OnTimer(UINT_PTR nIDEvent);
    void OnDestroy();
    HCURSOR OnQueryDragIcon();

    DECLARE_MESSAGE_MAP()

    friend struct PlatformWindow;
};

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int nCheck);
};

class CStatic : public CWnd {};

class CEdit : public CWnd {
public:
    // Lines of the text as the box lays it out (wrapped lines count).
    int GetLineCount() const;
    // Scrolls by whole lines; the scroll stops when the last line stands at the top.
    BOOL LineScroll(int nLines, int nChars = 0);
    int GetFirstVisibleLine() const;
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
};

#define LB_ERR (-1)
#define CB_ERR (-1)

class CListBox : public CWnd {
public:
    void ResetContent();
    int AddString(LPCTSTR text);  // index of the new row
    int SetCurSel(int nSelect);   // -1 clears; LB_ERR outside the list
    int GetCurSel() const;        // LB_ERR (-1) if none
    int GetCount() const;
    void GetText(int nIndex, CString& text) const;
};

class CComboBox : public CWnd {
public:
    void ResetContent();
    int AddString(LPCTSTR text);
    int SetCurSel(int nSelect);
    int GetCurSel() const;  // CB_ERR (-1) if none
    int GetCount() const;
    void GetLBText(int nIndex, CString& text) const;
};

class CIPAddressCtrl : public CWnd {
public:
    // The address with its first field in the most significant byte.
    void SetAddress(DWORD dwAddress);
    void SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3);
    // A blank field reads as 0. Returns the number of non-blank fields.
    int GetAddress(DWORD& dwAddress) const;
    void ClearAddress();
    BOOL IsBlank() const;
};

#define MF_BYCOMMAND 0x0000u
#define MF_BYPOSITION 0x0400u

// The window's system menu: the standard window commands, then what the program appends.
class CMenu {
public:
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;  // 0 for a separator
    int GetMenuString(UINT nIDItem, CString& text, UINT nFlags) const;

    struct PlatformMenu* m_impl = nullptr;
};

class CDC {
public:
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON hIcon);

protected:
    HDC m_hDC = nullptr;
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();

private:
    CWnd* m_pWnd;
};

#ifdef _WIN32
// The system's own (user32), as the system's headers declare it.
extern "C" __declspec(dllimport) int __stdcall GetSystemMetrics(int nIndex);
#else
int GetSystemMetrics(int nIndex);
#endif

// ---------------------------------------------------------------- data exchange

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    // After a failure every further exchange of this run does nothing.
    void Fail() { m_bFailed = TRUE; }
    BOOL HasFailed() const { return m_bFailed; }

private:
    BOOL m_bFailed = FALSE;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, short& value);
// Shown as 0..65535; typed as that or as its signed form, -32768..-1 for 32768..65535.
void DDX_Text(CDataExchange* pDX, int nIDC, WORD& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

// ---------------------------------------------------------------- dialogs

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Builds the window from its template, runs it modally, returns the ending command.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);
    virtual BOOL OnInitDialog();

protected:
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------- application

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    HICON LoadIcon(UINT nIDResource) const;
    void Enable3dControlsStatic() {}

    CWnd* m_pMainWnd = nullptr;
    LPCTSTR m_pszAppName = nullptr;  // the program file's base name unless given

protected:
    void OnHelp();

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
inline void AfxEnableControlContainer() {}

// Modal, with an OK button and the application's name as caption.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));

// The program's start: runs the application object's InitInstance, then Run if it
// returned TRUE. Returns the process's exit status.
int AfxWinMain(int argc, char** argv);

// ---------------------------------------------------------------- files

class CFileDialog : public CDialog {
public:
    CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr,
                LPCTSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                LPCTSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    CString GetFileName() const;  // name only
    CString GetPathName() const;  // folder and name

private:
    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    DWORD m_dwFlags;
    CString m_strFilter;
    CString m_strPathName;
};

class CFileException {
public:
    enum Cause { none = 0, notRegularFile = 1 };
    int m_cause = none;
    LONG m_lOsError = 0;  // errno
    CString m_strFileName;
    // The reason as a sentence for the operator.
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };
    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // On failure the platform shows its file-error message and returns FALSE.
    BOOL Write(const void* lpBuf, UINT nCount);
    void Close();

private:
    int m_fd = -1;
    CString m_strFileName;
};
