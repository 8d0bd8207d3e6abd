// The window base beneath CWnd and its controls (the text the program sees, the stand-in
// objects) and CWnd over the widgets.
#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <cstring>

#include "qt/WindowImpl.h"

// ---------------------------------------------------------------- PlatformWindow

PlatformWindow::PlatformWindow(platform::DialogHost* owner, int controlId, DWORD controlStyle)
    : host(owner), id(controlId), style(controlStyle) {}

// All that points at this window lets go before its members are destroyed: the timers' lambdas,
// the screen updater's list and the program's objects.
PlatformWindow::~PlatformWindow() {
    KillAllTimers();
    platform::ForgetForScreen(this);
    Unbind();
}

void PlatformWindow::SetText(const char* bytes, size_t length, bool /*notify*/) {
    // The virtual Text() is asked, not m_text, so a control that overrides it is compared by the
    // text it reports.
    const std::string& current = Text();
    // Equal text ends here and ShowText is not called. The length bounds the comparison, so no
    // terminating zero is needed.
    if (current.size() == length && current.compare(0, length, bytes, length) == 0) return;
    m_text.assign(bytes, length);
    ShowText();
}

const std::string& PlatformWindow::Text() { return m_text; }

void PlatformWindow::SetString(const CString& value, bool notify) {
    SetText(value.GetString(), static_cast<size_t>(value.GetLength()), notify);
}

void PlatformWindow::GetString(CString& value) {
    const std::string& text = Text();
    value.Assign(text.data(), text.size());
}

void PlatformWindow::FocusAndSelectAll() {
    if (widget) widget->setFocus(Qt::OtherFocusReason);
}

void PlatformWindow::SetAccessibleName(const QString& name) { widget->setAccessibleName(name); }

void PlatformWindow::Queue() { platform::QueueForScreen(this); }

// A count, not a flag, because QuietScopes may nest; a closing dialog stays quiet whatever the
// count.
bool PlatformWindow::Quiet() const { return m_quiet > 0 || host->Closing(); }

// ---------------------------------------------------------------- CWnd

void CWnd::SetWindowText(LPCTSTR text) {
    if (!m_hWnd) return;
    // A null text is set as an empty one. Inside an exchange notify is false.
    m_hWnd->SetText(text ? text : "", text ? std::strlen(text) : 0, !platform::InExchange());
}

void CWnd::GetWindowText(CString& text) const {
    if (!m_hWnd) {
        // The caller's string is emptied, so no former value passes for the window's text.
        text.Empty();
        return;
    }
    m_hWnd->GetString(text);
}

BOOL CWnd::IsIconic() const {
    // A control answers for the top-level window it sits in.
    return m_hWnd && m_hWnd->widget && m_hWnd->widget->window()->isMinimized();
}

void CWnd::GetClientRect(LPRECT rect) const {
    if (!rect) return;
    const QSize size = m_hWnd && m_hWnd->widget ? m_hWnd->widget->size() : QSize(0, 0);
    *rect = RECT{0, 0, size.width(), size.height()};
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    UINT code;
    UINT id;
    platform::CommandOf(message, wParam, lParam, code, id);
    LRESULT result = 0;
    if (DispatchEvent(message, code, id, wParam, lParam, &result)) return result;
    // A WM_CLOSE that no table entry took acts as a click on Cancel; the result is still 0.
    if (message == WM_CLOSE)
        if (platform::DialogHost* host = platform::DialogOf(this))
            host->Command(BN_CLICKED, IDCANCEL);
    return 0;
}

CWnd* CWnd::SetFocus() {
    // Asked before the focus moves, or it would name the new window.
    CWnd* previous = GetFocus();
    if (m_hWnd && m_hWnd->widget) m_hWnd->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return nullptr;
    // Goes from the last running dialog back to the first; focus in a window that is none of
    // theirs gives nullptr.
    auto& running = platform::RunningDialogs();
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        platform::DialogHost* host = *it;
        if (focus->window() != host->Widget()) continue;
        PlatformWindow* control = host->ControlOf(focus);
        // Focus on a widget that belongs to no control counts as the dialog's own.
        return control ? control->Object() : host->Dialog();
    }
    return nullptr;
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    if (!m_hWnd || !m_hWnd->widget) return FALSE;
    const bool wasDisabled = !m_hWnd->widget->isEnabled();
    m_hWnd->widget->setEnabled(bEnable);
    // The answer is the state before the call: TRUE if the window was disabled.
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    return m_hWnd && m_hWnd->widget && m_hWnd->widget->isEnabled();
}

BOOL CWnd::IsWindowVisible() const {
    return m_hWnd && m_hWnd->widget && m_hWnd->widget->isVisible();
}

void CWnd::Invalidate(BOOL /*bErase*/) {
    // Only schedules the repaint, so several calls in a row end in one paint event.
    if (m_hWnd && m_hWnd->widget) m_hWnd->widget->update();
}

void CWnd::OnSysCommand(UINT nID, LPARAM /*lParam*/) {
    platform::DialogHost* host = platform::DialogOf(this);
    if (!host) return;
    // The system uses the low four bits itself: 0xF012, a move begun with the mouse, is masked to
    // 0xF010, SC_MOVE.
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
