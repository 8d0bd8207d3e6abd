// Event tables, CWnd and the controls' classes over the window layer's objects.
#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <cstring>

#include "qt/Controls.h"

namespace {

template <class Control>
Control* As(const CWnd* wnd) {
    return platform::ControlCast<Control>(wnd->m_hWnd);
}

platform::DialogHost* DialogOf(const CWnd* wnd) {
    return wnd->m_hWnd && wnd->m_hWnd == wnd->m_hWnd->host->Self() ? wnd->m_hWnd->host : nullptr;
}

}  // namespace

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

int CWnd::GetDlgCtrlID() const { return m_hWnd && !DialogOf(this) ? m_hWnd->id : 0; }

void CWnd::SetWindowText(LPCTSTR text) {
    if (!m_hWnd) return;
    m_hWnd->SetText(text ? text : "", text ? std::strlen(text) : 0, !platform::InExchange());
}

void CWnd::GetWindowText(CString& text) const {
    if (!m_hWnd) {
        text.Empty();
        return;
    }
    m_hWnd->GetString(text);
}

int CWnd::GetWindowTextLength() const {
    return m_hWnd ? static_cast<int>(m_hWnd->Text().size()) : 0;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const {
    platform::DialogHost* host = DialogOf(this);
    if (!host) return nullptr;
    if (bRevert) {
        host->ResetSystemMenu();
        return nullptr;
    }
    return host->SystemMenu();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    platform::DialogHost* host = DialogOf(this);
    return host ? host->SetIcon(hIcon, bBigIcon) : nullptr;
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
    platform::DialogHost* host = DialogOf(this);
    return host ? host->Icon(bBigIcon) : nullptr;
}

BOOL CWnd::IsIconic() const {
    return m_hWnd && m_hWnd->widget && m_hWnd->widget->window()->isMinimized();
}

void CWnd::GetClientRect(LPRECT rect) const {
    if (!rect) return;
    const QSize size = m_hWnd && m_hWnd->widget ? m_hWnd->widget->size() : QSize(0, 0);
    *rect = RECT{0, 0, size.width(), size.height()};
}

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
    if (DispatchEvent(message, code, id, wParam, lParam, &result)) return result;
    if (message == WM_CLOSE)
        if (platform::DialogHost* host = DialogOf(this)) host->Command(BN_CLICKED, IDCANCEL);
    return 0;
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return m_hWnd ? m_hWnd->SetTimer(nIDEvent, nElapse, lpfnTimer) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return m_hWnd && m_hWnd->KillTimer(nIDEvent); }

CWnd* CWnd::SetFocus() {
    CWnd* previous = GetFocus();
    if (m_hWnd && m_hWnd->widget) m_hWnd->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return nullptr;
    auto& running = platform::RunningDialogs();
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        platform::DialogHost* host = *it;
        if (focus->window() != host->Widget()) continue;
        PlatformWindow* control = host->ControlOf(focus);
        return control ? control->Object() : host->Dialog();
    }
    return nullptr;
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    if (!m_hWnd || !m_hWnd->widget) return FALSE;
    const bool wasDisabled = !m_hWnd->widget->isEnabled();
    m_hWnd->widget->setEnabled(bEnable);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd && m_hWnd->widget && m_hWnd->widget->isEnabled();
}

BOOL CWnd::IsWindowVisible() const {
    return m_hWnd && m_hWnd->widget && m_hWnd->widget->isVisible();
}

void CWnd::Invalidate(BOOL /*bErase*/) {
    if (m_hWnd && m_hWnd->widget) m_hWnd->widget->update();
}

void CWnd::OnSysCommand(UINT nID, LPARAM /*lParam*/) {
    platform::DialogHost* host = DialogOf(this);
    if (!host) return;
    switch (nID & 0xFFF0u) {
        case SC_CLOSE:
            host->Command(BN_CLICKED, IDCANCEL);
            break;
        case SC_MOVE:
            host->StartMove();
            break;
        case SC_MINIMIZE:
            host->Widget()->showMinimized();
            break;
        case SC_RESTORE:
            host->Widget()->showNormal();
            break;
        default:
            break;
    }
}

void CWnd::OnPaint() {}

void CWnd::OnTimer(UINT_PTR /*nIDEvent*/) {}

void CWnd::OnDestroy() {}

HCURSOR CWnd::OnQueryDragIcon() { return nullptr; }

// ---------------------------------------------------------------- controls

int CButton::GetCheck() const {
    auto* button = As<platform::ButtonControl>(this);
    return button ? button->GetCheck() : 0;
}

void CButton::SetCheck(int nCheck) {
    if (auto* button = As<platform::ButtonControl>(this)) button->SetCheck(nCheck);
}

int CEdit::GetLineCount() const {
    auto* edit = As<platform::EditControl>(this);
    return edit ? edit->LineCount() : 0;
}

BOOL CEdit::LineScroll(int nLines, int /*nChars*/) {
    auto* edit = As<platform::EditControl>(this);
    if (!edit || !edit->IsMultiLine()) return FALSE;
    edit->LineScroll(nLines);
    return TRUE;
}

int CEdit::GetFirstVisibleLine() const {
    auto* edit = As<platform::EditControl>(this);
    return edit ? edit->FirstVisibleLine() : 0;
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL /*bNoScroll*/) {
    if (auto* edit = As<platform::EditControl>(this)) edit->SetSel(nStartChar, nEndChar);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    nStartChar = nEndChar = 0;
    if (auto* edit = As<platform::EditControl>(this)) edit->GetSel(nStartChar, nEndChar);
}

// A row's text, or empty text for a row that does not exist.
static void TakeItem(const std::string* item, CString& text) {
    if (item)
        text.Assign(item->data(), item->size());
    else
        text.Empty();
}

void CListBox::ResetContent() {
    if (auto* list = As<platform::ListBoxControl>(this)) list->ResetContent();
}

int CListBox::AddString(LPCTSTR text) {
    auto* list = As<platform::ListBoxControl>(this);
    return list ? list->AddString(text) : LB_ERR;
}

int CListBox::SetCurSel(int nSelect) {
    auto* list = As<platform::ListBoxControl>(this);
    return list ? list->SetCurSel(nSelect) : LB_ERR;
}

int CListBox::GetCurSel() const {
    auto* list = As<platform::ListBoxControl>(this);
    return list ? list->GetCurSel() : LB_ERR;
}

int CListBox::GetCount() const {
    auto* list = As<platform::ListBoxControl>(this);
    return list ? list->GetCount() : LB_ERR;
}

void CListBox::GetText(int nIndex, CString& text) const {
    auto* list = As<platform::ListBoxControl>(this);
    TakeItem(list ? list->Item(nIndex) : nullptr, text);
}

void CComboBox::ResetContent() {
    if (auto* combo = As<platform::ComboBoxControl>(this)) combo->ResetContent();
}

int CComboBox::AddString(LPCTSTR text) {
    auto* combo = As<platform::ComboBoxControl>(this);
    return combo ? combo->AddString(text) : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
    auto* combo = As<platform::ComboBoxControl>(this);
    return combo ? combo->SetCurSel(nSelect) : CB_ERR;
}

int CComboBox::GetCurSel() const {
    auto* combo = As<platform::ComboBoxControl>(this);
    return combo ? combo->GetCurSel() : CB_ERR;
}

int CComboBox::GetCount() const {
    auto* combo = As<platform::ComboBoxControl>(this);
    return combo ? combo->GetCount() : CB_ERR;
}

void CComboBox::GetLBText(int nIndex, CString& text) const {
    auto* combo = As<platform::ComboBoxControl>(this);
    TakeItem(combo ? combo->Item(nIndex) : nullptr, text);
}

void CIPAddressCtrl::SetAddress(DWORD dwAddress) {
    SetAddress(static_cast<BYTE>(dwAddress >> 24), static_cast<BYTE>(dwAddress >> 16),
               static_cast<BYTE>(dwAddress >> 8), static_cast<BYTE>(dwAddress));
}

void CIPAddressCtrl::SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) {
    if (auto* ip = As<platform::IpAddressControl>(this)) ip->SetFields({f0, f1, f2, f3});
}

int CIPAddressCtrl::GetAddress(DWORD& dwAddress) const {
    dwAddress = 0;
    auto* ip = As<platform::IpAddressControl>(this);
    if (!ip) return 0;
    int filled = 0;
    for (int field : ip->Fields()) {
        const bool blank = field == platform::IpAddressEdit::kBlank;
        dwAddress = (dwAddress << 8) | static_cast<DWORD>(blank ? 0 : field);
        if (!blank) ++filled;
    }
    return filled;
}

void CIPAddressCtrl::ClearAddress() {
    if (auto* ip = As<platform::IpAddressControl>(this)) {
        std::array<int, platform::IpAddressEdit::kFields> blank;
        blank.fill(platform::IpAddressEdit::kBlank);
        ip->SetFields(blank);
    }
}

BOOL CIPAddressCtrl::IsBlank() const {
    DWORD address = 0;
    return GetAddress(address) == 0;
}
