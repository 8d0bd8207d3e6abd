// The window base behind HWND and CWnd over the system's windows.
#include "win32/Win32.h"

#include <algorithm>
#include <cstring>

#include "win32/Gbk.h"
#include "win32/WindowImpl.h"

// ---------------------------------------------------------------- SystemWindow

platform::SystemWindow::SystemWindow(platform::DialogHost* owner, WinHWND window,
                                     const ControlTemplate* templateEntry, const char* text)
    : PlatformWindow(owner, templateEntry ? templateEntry->id : 0),
      handle(window),
      entry(templateEntry) {
    if (text) m_text = text;
}

platform::SystemWindow::~SystemWindow() {
    if (systemProc && ::IsWindow(handle)) {
        ::SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(systemProc));
        ::SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
    }
}

std::wstring platform::SystemWindow::SystemText() const {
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
// for a multi-line box; inside an exchange the dialog passes neither on.
void platform::SystemWindow::SetText(const char* bytes, size_t length) {
    const std::string& current = Text();
    if (current.size() == length && std::memcmp(current.data(), bytes, length) == 0) return;
    m_text.assign(bytes, length);
    platform::ProgramChange own(this);
    ::SetWindowTextW(handle, platform::gbk::Decode(m_text).c_str());
}

void platform::SystemWindow::FocusAndSelectAll() {
    platform::FlushAll();
    if (entry)
        ::SendMessageW(platform::System(host)->Handle(), WM_NEXTDLGCTL,
                       reinterpret_cast<WPARAM>(handle), TRUE);
}

int platform::SystemWindow::AddSystemRow(UINT message, const std::string& row) {
    platform::ProgramChange own(this);
    const auto index = static_cast<int>(::SendMessageW(
        handle, message, 0, reinterpret_cast<LPARAM>(platform::gbk::Decode(row).c_str())));
    return index < 0 ? -1 : index;
}

// ---------------------------------------------------------------- CWnd

void CWnd::SetWindowText(LPCTSTR text) {
    if (m_hWnd) platform::System(this)->SetText(text ? text : "", text ? std::strlen(text) : 0);
}

void CWnd::GetWindowText(CString& text) const {
    if (!m_hWnd) {
        // Emptied so that the caller does not go on with what the string held before.
        text.Empty();
        return;
    }
    const std::string& bytes = m_hWnd->Text();
    text.Assign(bytes.data(), bytes.size());
}

BOOL CWnd::IsIconic() const { return m_hWnd && ::IsIconic(platform::System(this)->handle); }

void CWnd::GetClientRect(LPRECT rect) const {
    if (!rect) return;
    WinRECT client{};
    if (m_hWnd) ::GetClientRect(platform::System(this)->handle, &client);
    *rect = RECT{client.left, client.top, client.right, client.bottom};
}

// Commands and notifications go to the event tables as the system's would; a
// paint device is handed to the system as its device context.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    UINT code;
    UINT id;
    platform::CommandOf(message, wParam, lParam, code, id);
    LRESULT result = 0;
    // Handled before the window is checked, so these reach the event tables even without a window;
    // result stays 0 unless a handler sets it.
    if (message == WM_COMMAND || message == WM_NOTIFY) {
        DispatchEvent(message, code, id, wParam, lParam, &result);
        return result;
    }
    if (!m_hWnd) return 0;
    if (message == WM_ICONERASEBKGND) {
        // Here wParam carries a pointer to the paint device, which means nothing to the system;
        // its device context takes its place.
        const auto* device = reinterpret_cast<const PlatformPaintDevice*>(wParam);
        const WinHDC dc = device ? device->dc : nullptr;
        return platform::Send(this, message, reinterpret_cast<WPARAM>(dc), lParam);
    }
    return platform::Send(this, message, wParam, lParam);
}

CWnd* CWnd::SetFocus() {
    CWnd* previous = GetFocus();
    if (!m_hWnd) return previous;
    if (!platform::System(this)->entry)  // the dialog's own window
        ::SetFocus(platform::System(this)->handle);
    else
        ::SendMessageW(platform::System(m_hWnd->host)->Handle(), WM_NEXTDLGCTL,
                       reinterpret_cast<WPARAM>(platform::System(this)->handle), TRUE);
    return previous;
}

CWnd* CWnd::GetFocus() {
    WinHWND focus = ::GetFocus();
    if (!focus) return nullptr;
    auto& running = platform::RunningDialogs();
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        platform::DialogHost* host = *it;
        if (!platform::System(host)->Handle() || host->Closing()) continue;
        if (focus == platform::System(host)->Handle()) return host->Dialog();
        if (PlatformWindow* control = platform::System(host)->ControlOf(focus))
            return control->Object();
    }
    return nullptr;
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return m_hWnd && ::EnableWindow(platform::System(this)->handle, bEnable);
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd && ::IsWindowEnabled(platform::System(this)->handle);
}

BOOL CWnd::IsWindowVisible() const {
    return m_hWnd && ::IsWindowVisible(platform::System(this)->handle);
}

void CWnd::Invalidate(BOOL bErase) {
    if (m_hWnd) ::InvalidateRect(platform::System(this)->handle, nullptr, bErase);
}

// The system's own handling: moving, minimising, closing, the system menu's keys.
void CWnd::OnSysCommand(UINT nID, LPARAM lParam) {
    if (m_hWnd) ::DefWindowProcW(platform::System(this)->handle, WM_SYSCOMMAND, nID, lParam);
}

void CWnd::OnPaint() {
    if (m_hWnd) ::DefWindowProcW(platform::System(this)->handle, WM_PAINT, 0, 0);
}
