// CWnd and the controls' classes over the system's windows.
#include "win32/Win32.h"

#include <algorithm>
#include <cstring>

#include "core/TextEdit.h"
#include "win32/Gbk.h"
#include "win32/WindowImpl.h"

namespace {

bool IsKind(const CWnd* wnd, ControlKind kind) {
    return wnd->m_hWnd && !wnd->m_hWnd->IsDialog() && wnd->m_hWnd->Kind() == kind;
}

platform::DialogHost* DialogOf(const CWnd* wnd) {
    return wnd->m_hWnd && wnd->m_hWnd->IsDialog() ? wnd->m_hWnd->host : nullptr;
}

LRESULT Send(const CWnd* wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return ::SendMessageW(wnd->m_hWnd->handle, message, wParam, lParam);
}

}  // namespace

// ---------------------------------------------------------------- PlatformWindow

PlatformWindow::PlatformWindow(platform::DialogHost* owner, WinHWND window,
                               const ControlTemplate* templateEntry, const char* text)
    : host(owner), handle(window), entry(templateEntry), id(templateEntry ? templateEntry->id : 0) {
    if (text) m_text = text;
}

PlatformWindow::~PlatformWindow() {
    platform::ForgetForScreen(this);
    if (systemProc && ::IsWindow(handle)) {
        ::SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(systemProc));
        ::SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
    }
    if (standIn) standIn->m_hWnd = nullptr;
    if (bound && bound->m_hWnd == this) bound->m_hWnd = nullptr;
}

CWnd* PlatformWindow::Object() {
    if (bound) return bound;
    if (!standIn) {
        switch (Kind()) {
            case ControlKind::DefPushButton:
            case ControlKind::PushButton:
            case ControlKind::AutoCheckBox:
            case ControlKind::AutoRadioButton:
                standIn = std::make_unique<CButton>();
                break;
            case ControlKind::Edit:
                standIn = std::make_unique<CEdit>();
                break;
            case ControlKind::ListBox:
                standIn = std::make_unique<CListBox>();
                break;
            case ControlKind::ComboBox:
                standIn = std::make_unique<CComboBox>();
                break;
            case ControlKind::IpAddress:
                standIn = std::make_unique<CIPAddressCtrl>();
                break;
            default:
                standIn = std::make_unique<CStatic>();
                break;
        }
        standIn->m_hWnd = this;
    }
    return standIn.get();
}

std::wstring PlatformWindow::SystemText() const {
    const int length = ::GetWindowTextLengthW(handle);
    if (length <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(handle, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

// The system's controls take the text as it is: line breaks stay CR LF, and a lone LF
// shows no break, as on Windows (the Qt backend turns either into a break). A program's
// change is announced as the system announces it: EN_CHANGE for a one-line field, none
// for a multi-line box; inside an exchange the dialog passes neither on. A multi-line box
// gets its text at the next frame.
void PlatformWindow::SetText(const char* bytes, size_t length) {
    const std::string& current = Text();
    if (current.size() == length && std::memcmp(current.data(), bytes, length) == 0) return;
    m_text.assign(bytes, length);
    stale = false;
    if (IsMultiLineEdit()) {
        m_lineBreaks = -1;
        m_textPending = true;
        platform::QueueForScreen(this);
        return;
    }
    platform::OwnChange own(this);
    ::SetWindowTextW(handle, platform::gbk::Decode(m_text).c_str());
}

const std::string& PlatformWindow::Text() {
    // The address control's text is its four fields, whoever set them.
    if (stale || Kind() == ControlKind::IpAddress) {
        m_text = platform::gbk::Encode(SystemText());
        stale = false;
    }
    return m_text;
}

namespace {

std::u16string_view Units(const std::wstring& text) {
    return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

// The first half of a character beyond the BMP stands before the caret, alone: the
// character is taken once its second half has come.
bool AwaitsSecondHalf(const std::wstring& shown, WinDWORD caret) {
    if (caret == 0 || caret > shown.size() || !IS_HIGH_SURROGATE(shown[caret - 1])) return false;
    return caret == shown.size() || !IS_LOW_SURROGATE(shown[caret]);
}

}  // namespace

// Splices the operator's edit into the kept bytes: the characters edited change, every
// other byte (a lone CR or LF, bytes that are no GBK, how double bytes pair) stays.
void PlatformWindow::TakeOperatorEdit() {
    prompt.Forget();
    const platform::ScreenChange reading(this);  // what follows asks the screen itself
    const std::wstring shown = SystemText();
    m_lineBreaks = -1;
    if (m_textPending) {
        // Edited before it showed the kept bytes: the window's whole text is taken.
        m_text = platform::gbk::Encode(shown);
        m_textPending = false;
        m_shown = m_text;
        return;
    }
    const std::wstring before = platform::gbk::Decode(m_text);
    // The caret stands after what was typed.
    WinDWORD caret = 0;
    ::SendMessageW(handle, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    if (AwaitsSecondHalf(shown, caret)) return;
    const int grown = static_cast<int>(shown.size()) - static_cast<int>(before.size());
    const platform::TextEdit edit =
        platform::FindEdit(Units(before), Units(shown), static_cast<int>(caret) - std::max(grown, 0));
    const std::string typed =
        platform::gbk::Encode(shown.data() + edit.position, static_cast<size_t>(edit.added));
    m_text = platform::SpliceEdit(m_text, edit.position, edit.removed, typed,
                                  platform::gbk::CharLength);
    const std::wstring kept = platform::gbk::Decode(m_text);
    if (kept != shown) ShowKeptText(shown, kept);
    m_shown = m_text;
}

// The window shows what the bytes now hold where that differs from what was typed: a
// character that GBK cannot hold is a '?', bytes that pair up anew at the edit's seams
// read as one character.
void PlatformWindow::ShowKeptText(const std::wstring& shown, const std::wstring& kept) {
    platform::ScreenChange change(this);
    const platform::TextEdit fix = platform::FindEdit(Units(shown), Units(kept), -1);
    WinDWORD from = 0;
    WinDWORD to = 0;
    ::SendMessageW(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    auto moved = [&](WinDWORD at) -> WinDWORD {
        const auto position = static_cast<WinDWORD>(fix.position);
        const auto end = static_cast<WinDWORD>(fix.position + fix.removed);
        if (at >= end) return at + static_cast<WinDWORD>(fix.added) - static_cast<WinDWORD>(fix.removed);
        return std::min(at, position + static_cast<WinDWORD>(fix.added));
    };
    ::SendMessageW(handle, EM_SETSEL, static_cast<WPARAM>(fix.position), fix.position + fix.removed);
    const std::wstring replacement = kept.substr(static_cast<size_t>(fix.position),
                                                 static_cast<size_t>(fix.added));
    ::SendMessageW(handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(replacement.c_str()));
    if (SystemText() != kept) ::SetWindowTextW(handle, kept.c_str());
    ::SendMessageW(handle, EM_SETSEL, moved(from), static_cast<LPARAM>(moved(to)));
}

// Text that only grew is appended to what the box shows; other text replaces it whole.
void PlatformWindow::Flush() {
    if (m_textPending) {
        platform::ScreenChange change(this);
        const size_t shownSize = m_shown.size();
        const bool grew = shownSize > 0 && m_text.size() > shownSize &&
                          m_text.compare(0, shownSize, m_shown) == 0 &&
                          !platform::gbk::EndsInsideCharacter(m_shown);
        bool appended = false;
        if (grew) {
            const std::wstring tail =
                platform::gbk::Decode(m_text.data() + shownSize, m_text.size() - shownSize);
            const auto length = static_cast<size_t>(::GetWindowTextLengthW(handle));
            const auto limit = static_cast<size_t>(::SendMessageW(handle, EM_GETLIMITTEXT, 0, 0));
            if (length + tail.size() <= limit) {
                WinDWORD from = 0;
                WinDWORD to = 0;
                ::SendMessageW(handle, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                               reinterpret_cast<LPARAM>(&to));
                ::SendMessageW(handle, EM_SETSEL, length, static_cast<LPARAM>(length));
                ::SendMessageW(handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(tail.c_str()));
                ::SendMessageW(handle, EM_SETSEL, from, static_cast<LPARAM>(to));
                appended = static_cast<size_t>(::GetWindowTextLengthW(handle)) == length + tail.size();
            }
        }
        if (!appended) ::SetWindowTextW(handle, platform::gbk::Decode(m_text).c_str());
        m_shown = m_text;
        m_textPending = false;
    }
    if (m_scrollPending) ApplyScroll();
}

void PlatformWindow::ApplyScroll() {
    platform::ScreenChange change(this);
    const LRESULT lines = m_scrollToEnd ? ::SendMessageW(handle, EM_GETLINECOUNT, 0, 0) : m_scrollBy;
    ::SendMessageW(handle, EM_LINESCROLL, 0, lines);
    m_scrollPending = false;
    m_scrollToEnd = false;
    m_scrollBy = 0;
}

// Before the box shows its text, its lines are the text's line breaks (CR LF) plus one.
int PlatformWindow::LineCount() {
    if (!m_textPending) return static_cast<int>(::SendMessageW(handle, EM_GETLINECOUNT, 0, 0));
    if (m_lineBreaks < 0) {
        m_lineBreaks = 0;
        for (size_t at = m_text.find("\r\n"); at != std::string::npos; at = m_text.find("\r\n", at + 2))
            ++m_lineBreaks;
    }
    return m_lineBreaks + 1;
}

void PlatformWindow::LineScroll(int lines) {
    const int kMaxPendingScroll = 1 << 30;
    if (lines >= LineCount()) {
        m_scrollToEnd = true;
        m_scrollBy = 0;
    } else {
        m_scrollBy = std::clamp(m_scrollBy + std::clamp(lines, -kMaxPendingScroll, kMaxPendingScroll),
                                -kMaxPendingScroll, kMaxPendingScroll);
    }
    m_scrollPending = true;
    platform::QueueForScreen(this);
}

void PlatformWindow::KeepSelection() {
    if (selected < 0 || selected >= static_cast<int>(items.size())) return;
    if (::SendMessageW(handle, LB_GETCURSEL, 0, 0) != LB_ERR) return;
    platform::OwnChange own(this);
    ::SendMessageW(handle, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void PlatformWindow::TakeRow(int index) {
    if (index < 0 || index >= static_cast<int>(items.size())) return;
    m_text = items[static_cast<size_t>(index)];
    stale = false;
}

void PlatformWindow::FocusAndSelectAll() {
    platform::FlushAll();
    if (!IsDialog()) ::SendMessageW(host->Handle(), WM_NEXTDLGCTL,
                                    reinterpret_cast<WPARAM>(handle), TRUE);
    if (Kind() == ControlKind::Edit) ::SendMessageW(handle, EM_SETSEL, 0, -1);
    if (Kind() == ControlKind::ComboBox)
        ::SendMessageW(handle, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

// ---------------------------------------------------------------- CWnd

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (m_hWnd && m_hWnd->bound == this) m_hWnd->bound = nullptr;
}

CWnd* CWnd::GetDlgItem(int nID) const {
    platform::DialogHost* host = DialogOf(this);
    PlatformWindow* control = host ? host->Control(nID) : nullptr;
    return control ? control->Object() : nullptr;
}

int CWnd::GetDlgCtrlID() const { return m_hWnd && !m_hWnd->IsDialog() ? m_hWnd->id : 0; }

void CWnd::SetWindowText(LPCTSTR text) {
    if (m_hWnd) m_hWnd->SetText(text ? text : "", text ? std::strlen(text) : 0);
}

void CWnd::GetWindowText(CString& text) const {
    if (!m_hWnd) {
        text.Empty();
        return;
    }
    const std::string& bytes = m_hWnd->Text();
    text.Assign(bytes.data(), bytes.size());
}

int CWnd::GetWindowTextLength() const {
    return m_hWnd ? static_cast<int>(m_hWnd->Text().size()) : 0;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
    platform::DialogHost* host = DialogOf(this);
    return host ? host->SystemMenu(bRevert != FALSE) : nullptr;
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    platform::DialogHost* host = DialogOf(this);
    return host ? host->SetIcon(hIcon, bBigIcon != FALSE) : nullptr;
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
    platform::DialogHost* host = DialogOf(this);
    return host ? host->Icon(bBigIcon != FALSE) : nullptr;
}

BOOL CWnd::IsIconic() const { return m_hWnd && ::IsIconic(m_hWnd->handle); }

void CWnd::GetClientRect(LPRECT rect) const {
    if (!rect) return;
    WinRECT client{};
    if (m_hWnd) ::GetClientRect(m_hWnd->handle, &client);
    *rect = RECT{client.left, client.top, client.right, client.bottom};
}

// Commands and notifications go to the event tables as the system's would; a
// paint device is handed to the system as its device context.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    UINT code = 0;
    UINT id = 0;
    if (message == WM_COMMAND) {
        code = HIWORD(wParam);
        id = LOWORD(wParam);
    } else if (message == WM_NOTIFY && lParam) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        code = header->code;
        id = static_cast<UINT>(header->idFrom);
    }
    LRESULT result = 0;
    if (message == WM_COMMAND || message == WM_NOTIFY) {
        DispatchEvent(message, code, id, wParam, lParam, &result);
        return result;
    }
    if (!m_hWnd) return 0;
    if (message == WM_ICONERASEBKGND) {
        const auto* device = reinterpret_cast<const PlatformPaintDevice*>(wParam);
        return Send(this, message, reinterpret_cast<WPARAM>(device ? device->dc : nullptr), lParam);
    }
    return Send(this, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    // Timers belong to the dialog; the terminal's are all its window's.
    platform::DialogHost* host = DialogOf(this);
    return host ? host->SetTimer(nIDEvent, nElapse, lpfnTimer) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    platform::DialogHost* host = DialogOf(this);
    return host && host->KillTimer(nIDEvent);
}

CWnd* CWnd::SetFocus() {
    CWnd* previous = GetFocus();
    if (!m_hWnd) return previous;
    if (m_hWnd->IsDialog())
        ::SetFocus(m_hWnd->handle);
    else
        ::SendMessageW(m_hWnd->host->Handle(), WM_NEXTDLGCTL,
                       reinterpret_cast<WPARAM>(m_hWnd->handle), TRUE);
    return previous;
}

CWnd* CWnd::GetFocus() {
    WinHWND focus = ::GetFocus();
    if (!focus) return nullptr;
    auto& running = platform::RunningDialogs();
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        platform::DialogHost* host = *it;
        if (!host->Handle() || host->Closing()) continue;
        if (focus == host->Handle()) return host->Dialog();
        if (PlatformWindow* control = host->ControlOf(focus)) return control->Object();
    }
    return nullptr;
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return m_hWnd && ::EnableWindow(m_hWnd->handle, bEnable);
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd && ::IsWindowEnabled(m_hWnd->handle); }

BOOL CWnd::IsWindowVisible() const { return m_hWnd && ::IsWindowVisible(m_hWnd->handle); }

void CWnd::Invalidate(BOOL bErase) {
    if (m_hWnd) ::InvalidateRect(m_hWnd->handle, nullptr, bErase);
}

// The system's own handling: moving, minimising, closing, the system menu's keys.
void CWnd::OnSysCommand(UINT nID, LPARAM lParam) {
    if (m_hWnd) ::DefWindowProcW(m_hWnd->handle, WM_SYSCOMMAND, nID, lParam);
}

void CWnd::OnPaint() {
    if (m_hWnd) ::DefWindowProcW(m_hWnd->handle, WM_PAINT, 0, 0);
}

void CWnd::OnTimer(UINT_PTR /*nIDEvent*/) {}

void CWnd::OnDestroy() {}

HCURSOR CWnd::OnQueryDragIcon() { return nullptr; }

// ---------------------------------------------------------------- buttons

// A check box's state is kept beside it until the operator clicks it; a radio button's is
// always asked for (a click on another button of its group changes it).
int CButton::GetCheck() const {
    if (!m_hWnd || m_hWnd->IsDialog()) return 0;
    if (m_hWnd->check >= 0) return m_hWnd->check;
    const auto check = static_cast<int>(Send(this, BM_GETCHECK));
    if (m_hWnd->Kind() == ControlKind::AutoCheckBox) m_hWnd->check = check;
    return check;
}

void CButton::SetCheck(int nCheck) {
    if (!m_hWnd || m_hWnd->IsDialog()) return;
    if (m_hWnd->check >= 0 && m_hWnd->check == nCheck) return;
    platform::OwnChange own(m_hWnd);
    Send(this, BM_SETCHECK, static_cast<WPARAM>(nCheck));
    if (m_hWnd->Kind() == ControlKind::AutoCheckBox)
        m_hWnd->check = static_cast<int>(Send(this, BM_GETCHECK));
}

// ---------------------------------------------------------------- edits

namespace {

// Character positions of the system's window and byte offsets of the program's text.
int CharIndex(PlatformWindow* edit, int byteOffset) {
    const std::string& text = edit->Text();
    const size_t length = std::min(static_cast<size_t>(std::max(byteOffset, 0)), text.size());
    return static_cast<int>(platform::gbk::Decode(text.data(), length).size());
}

int ByteOffset(PlatformWindow* edit, int charIndex) {
    const std::wstring shown = platform::gbk::Decode(edit->Text());
    const size_t length = std::min(static_cast<size_t>(std::max(charIndex, 0)), shown.size());
    return static_cast<int>(platform::gbk::Encode(shown.data(), length).size());
}

}  // namespace

int CEdit::GetLineCount() const {
    if (!IsKind(this, ControlKind::Edit)) return 0;
    return m_hWnd->IsMultiLineEdit() ? m_hWnd->LineCount() : 1;
}

// The scroll is the screen's: it is made at the next frame. Sideways it is at once.
BOOL CEdit::LineScroll(int nLines, int nChars) {
    if (!IsKind(this, ControlKind::Edit) || !m_hWnd->IsMultiLineEdit()) return FALSE;
    if (nChars != 0) {
        m_hWnd->Flush();
        platform::ScreenChange change(m_hWnd);
        Send(this, EM_LINESCROLL, static_cast<WPARAM>(nChars), 0);
    }
    if (nLines != 0) m_hWnd->LineScroll(nLines);
    return TRUE;
}

int CEdit::GetFirstVisibleLine() const {
    if (!IsKind(this, ControlKind::Edit)) return 0;
    m_hWnd->Flush();
    return static_cast<int>(Send(this, EM_GETFIRSTVISIBLELINE));
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
    if (!IsKind(this, ControlKind::Edit)) return;
    m_hWnd->Flush();
    platform::OwnChange own(m_hWnd);
    if (nStartChar < 0) {
        Send(this, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    } else {
        const int length = static_cast<int>(m_hWnd->Text().size());
        Send(this, EM_SETSEL, static_cast<WPARAM>(CharIndex(m_hWnd, nStartChar)),
             CharIndex(m_hWnd, nEndChar < 0 ? length : nEndChar));
    }
    if (!bNoScroll) Send(this, EM_SCROLLCARET);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    nStartChar = nEndChar = 0;
    if (!IsKind(this, ControlKind::Edit)) return;
    m_hWnd->Flush();
    WinDWORD from = 0;
    WinDWORD to = 0;
    Send(this, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    nStartChar = ByteOffset(m_hWnd, static_cast<int>(from));
    nEndChar = ByteOffset(m_hWnd, static_cast<int>(to));
}

// ---------------------------------------------------------------- list and combo boxes

namespace {

// A row's text, or empty text for a row that does not exist.
void TakeItem(const PlatformWindow* list, int index, CString& text) {
    if (list && index >= 0 && index < static_cast<int>(list->items.size())) {
        const std::string& item = list->items[static_cast<size_t>(index)];
        text.Assign(item.data(), item.size());
    } else {
        text.Empty();
    }
}

// Adds a row at the end (the boxes are not sorted); its index, or error.
int AddRow(CWnd* box, UINT message, LPCTSTR text, int error) {
    PlatformWindow* window = box->m_hWnd;
    const std::string row = text ? text : "";
    platform::OwnChange own(window);
    const auto index = static_cast<int>(::SendMessageW(
        window->handle, message, 0, reinterpret_cast<LPARAM>(platform::gbk::Decode(row).c_str())));
    if (index < 0) return error;
    window->items.insert(window->items.begin() + std::min(static_cast<size_t>(index),
                                                          window->items.size()),
                         row);
    return index;
}

}  // namespace

void CListBox::ResetContent() {
    if (!IsKind(this, ControlKind::ListBox)) return;
    platform::OwnChange own(m_hWnd);
    m_hWnd->items.clear();
    m_hWnd->selected = LB_ERR;
    Send(this, LB_RESETCONTENT);
}

int CListBox::AddString(LPCTSTR text) {
    return IsKind(this, ControlKind::ListBox) ? AddRow(this, LB_ADDSTRING, text, LB_ERR) : LB_ERR;
}

int CListBox::SetCurSel(int nSelect) {
    if (!IsKind(this, ControlKind::ListBox) || nSelect < -1 || nSelect >= GetCount()) return LB_ERR;
    platform::OwnChange own(m_hWnd);
    Send(this, LB_SETCURSEL, static_cast<WPARAM>(nSelect));
    m_hWnd->selected = nSelect;
    return nSelect;
}

int CListBox::GetCurSel() const {
    return IsKind(this, ControlKind::ListBox) ? static_cast<int>(Send(this, LB_GETCURSEL)) : LB_ERR;
}

int CListBox::GetCount() const {
    return IsKind(this, ControlKind::ListBox) ? static_cast<int>(m_hWnd->items.size()) : LB_ERR;
}

void CListBox::GetText(int nIndex, CString& text) const {
    TakeItem(IsKind(this, ControlKind::ListBox) ? m_hWnd : nullptr, nIndex, text);
}

void CComboBox::ResetContent() {
    if (!IsKind(this, ControlKind::ComboBox)) return;
    m_hWnd->items.clear();
    {
        platform::OwnChange own(m_hWnd);
        Send(this, CB_RESETCONTENT);
    }
    m_hWnd->SetText("", 0);
}

int CComboBox::AddString(LPCTSTR text) {
    return IsKind(this, ControlKind::ComboBox) ? AddRow(this, CB_ADDSTRING, text, CB_ERR) : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
    if (!IsKind(this, ControlKind::ComboBox) || nSelect < -1 || nSelect >= GetCount()) return CB_ERR;
    {
        platform::OwnChange own(m_hWnd);
        Send(this, CB_SETCURSEL, static_cast<WPARAM>(nSelect));
    }
    if (nSelect == -1) {
        m_hWnd->SetText("", 0);
        return CB_ERR;
    }
    m_hWnd->TakeRow(nSelect);
    return nSelect;
}

int CComboBox::GetCurSel() const {
    return IsKind(this, ControlKind::ComboBox) ? static_cast<int>(Send(this, CB_GETCURSEL)) : CB_ERR;
}

int CComboBox::GetCount() const {
    return IsKind(this, ControlKind::ComboBox) ? static_cast<int>(m_hWnd->items.size()) : CB_ERR;
}

void CComboBox::GetLBText(int nIndex, CString& text) const {
    TakeItem(IsKind(this, ControlKind::ComboBox) ? m_hWnd : nullptr, nIndex, text);
}

// ---------------------------------------------------------------- IPv4 address

// The address it shows already is not set again (each of its fields would be redrawn).
void CIPAddressCtrl::SetAddress(DWORD dwAddress) {
    if (!IsKind(this, ControlKind::IpAddress)) return;
    if (m_hWnd->shownAddress == static_cast<long long>(dwAddress)) return;
    platform::OwnChange own(m_hWnd);
    Send(this, IPM_SETADDRESS, 0, static_cast<LPARAM>(dwAddress));
    m_hWnd->shownAddress = dwAddress;
}

void CIPAddressCtrl::SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) {
    SetAddress((DWORD{f0} << 24) | (DWORD{f1} << 16) | (DWORD{f2} << 8) | DWORD{f3});
}

int CIPAddressCtrl::GetAddress(DWORD& dwAddress) const {
    dwAddress = 0;
    if (!IsKind(this, ControlKind::IpAddress)) return 0;
    WinDWORD address = 0;
    const auto filled =
        static_cast<int>(Send(this, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
    dwAddress = static_cast<DWORD>(address);
    return filled;
}

void CIPAddressCtrl::ClearAddress() {
    if (!IsKind(this, ControlKind::IpAddress)) return;
    platform::OwnChange own(m_hWnd);
    Send(this, IPM_CLEARADDRESS);
    m_hWnd->shownAddress = -1;
}

BOOL CIPAddressCtrl::IsBlank() const {
    return !IsKind(this, ControlKind::IpAddress) || Send(this, IPM_ISBLANK) != 0;
}
