// CWnd and the window base beneath it where they are the same on both systems: the
// program's objects bound to the windows, the dialog's items, the default handlers.
#include "core/window/Backend.h"

platform::DialogHost* platform::DialogOf(const CWnd* wnd) {
    return wnd->m_hWnd && wnd->m_hWnd == wnd->m_hWnd->host->Self() ? wnd->m_hWnd->host : nullptr;
}

void platform::TakeItem(const std::string* item, CString& text) {
    if (item)
        text.Assign(item->data(), item->size());
    else
        text.Empty();
}

// For WM_COMMAND, a wParam of 0x03000064 gives code 0x0300 (EN_CHANGE) and id 100. Other messages,
// and a WM_NOTIFY without a header, leave both at 0.
void platform::CommandOf(UINT message, WPARAM wParam, LPARAM lParam, UINT& code, UINT& id) {
    code = 0;
    id = 0;
    if (message == WM_COMMAND) {
        code = HIWORD(wParam);
        id = LOWORD(wParam);
    } else if (message == WM_NOTIFY && lParam) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        code = header->code;
        id = static_cast<UINT>(header->idFrom);
    }
}

// ---------------------------------------------------------------- PlatformWindow

PlatformWindow::PlatformWindow(platform::DialogHost* owner, int controlId)
    : host(owner), id(controlId) {}

PlatformWindow::~PlatformWindow() {
    platform::ForgetForScreen(this);
    Unbind();
}

CWnd* PlatformWindow::Object() {
    if (bound) return bound;
    if (!standIn) {
        standIn.reset(NewStandIn());
        standIn->m_hWnd = this;
    }
    return standIn.get();
}

void PlatformWindow::Unbind() {
    if (standIn) standIn->m_hWnd = nullptr;
    // The object may have moved on to another window, whose handle must then stay.
    if (bound && bound->m_hWnd == this) bound->m_hWnd = nullptr;
    bound = nullptr;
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
    platform::DialogHost* host = platform::DialogOf(this);
    PlatformWindow* control = host ? host->Control(nID) : nullptr;
    return control ? control->Object() : nullptr;
}

// The dialog itself, like an object without a window, answers 0.
int CWnd::GetDlgCtrlID() const { return m_hWnd && !platform::DialogOf(this) ? m_hWnd->id : 0; }

int CWnd::GetWindowTextLength() const {
    return m_hWnd ? static_cast<int>(m_hWnd->Text().size()) : 0;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
    platform::DialogHost* host = platform::DialogOf(this);
    return host ? host->SystemMenu(bRevert != FALSE) : nullptr;
}

// A null result means either that no icon was set before or that this is not a dialog.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    platform::DialogHost* host = platform::DialogOf(this);
    return host ? host->SetIcon(hIcon, bBigIcon != FALSE) : nullptr;
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
    platform::DialogHost* host = platform::DialogOf(this);
    return host ? host->Icon(bBigIcon != FALSE) : nullptr;
}

void CWnd::OnTimer(UINT_PTR /*nIDEvent*/) {}

void CWnd::OnDestroy() {}

HCURSOR CWnd::OnQueryDragIcon() { return nullptr; }
