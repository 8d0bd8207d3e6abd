// The window base beneath CWnd and its controls (the text the program sees, the stand-in
// objects) and CWnd over the widgets.
#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <cstring>

#include "qt/WindowImpl.h"

// ---------------------------------------------------------------- SystemWindow

namespace platform {

// Carries the program's window calls to Qt widgets. A CWnd call finds its SystemWindow through
// m_hWnd and does nothing, or gives an empty answer, when there is none. Text goes through SetText
// and GetString, which keep it as bytes in m_text and leave the display to ShowText. Close
// requests end up as a click on IDCANCEL, so they take the same path as the button.
SystemWindow::SystemWindow(DialogHost* owner, int controlId, DWORD controlStyle)
    : PlatformWindow(owner, controlId), style(controlStyle) {}

void SystemWindow::SetText(const char* bytes, size_t length, bool /*notify*/) {
    const std::string& current = Text();
    // Compared with Text() and not m_text, since a control may override Text() to bring m_text up
    // to date first. Equal text stops here and ShowText is not called.
    if (current.size() == length && current.compare(0, length, bytes, length) == 0) return;
    m_text.assign(bytes, length);
    ShowText();
}

void SystemWindow::SetString(const CString& value, bool notify) {
    SetText(value.GetString(), static_cast<size_t>(value.GetLength()), notify);
}

void SystemWindow::GetString(CString& value) {
    const std::string& text = Text();
    value.Assign(text.data(), text.size());
}

void SystemWindow::FocusAndSelectAll() {
    if (widget) widget->setFocus(Qt::OtherFocusReason);
}

void SystemWindow::SetAccessibleName(const QString& name) { widget->setAccessibleName(name); }

void SystemWindow::Queue() { QueueForScreen(this); }

// A count and not a flag, so that QuietScopes can nest: the window stays quiet until the outermost
// one ends.
bool SystemWindow::Quiet() const { return m_quiet > 0 || host->Closing(); }

}  // namespace platform

// ---------------------------------------------------------------- CWnd

void CWnd::SetWindowText(LPCTSTR text) {
    if (!m_hWnd) return;
    // A null text counts as empty. The change asks for a notification only outside a data
    // exchange.
    platform::System(m_hWnd)->SetText(text ? text : "", text ? std::strlen(text) : 0,
                                      !platform::InExchange());
}

void CWnd::GetWindowText(CString& text) const {
    if (!m_hWnd) {
        text.Empty();
        return;
    }
    platform::System(m_hWnd)->GetString(text);
}

BOOL CWnd::IsIconic() const {
    QWidget* widget = platform::WidgetOf(this);
    return widget && widget->window()->isMinimized();
}

void CWnd::GetClientRect(LPRECT rect) const {
    if (!rect) return;
    QWidget* widget = platform::WidgetOf(this);
    const QSize size = widget ? widget->size() : QSize(0, 0);
    *rect = RECT{0, 0, size.width(), size.height()};
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    UINT code;
    UINT id;
    platform::CommandOf(message, wParam, lParam, code, id);
    LRESULT result = 0;
    // The program's own handler goes first; the closing below is only the default for a WM_CLOSE
    // that nothing handled.
    if (DispatchEvent(message, code, id, wParam, lParam, &result)) return result;
    if (message == WM_CLOSE)
        if (platform::DialogHost* host = platform::DialogOf(this))
            platform::System(host)->Command(BN_CLICKED, IDCANCEL);
    return 0;
}

CWnd* CWnd::SetFocus() {
    // Asked before the focus moves, or it would name this window itself.
    CWnd* previous = GetFocus();
    if (QWidget* widget = platform::WidgetOf(this)) widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

CWnd* CWnd::GetFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return nullptr;
    auto& running = platform::RunningDialogs();
    // From the innermost dialog outwards, looking for the one whose window holds the focus. A
    // focus widget that belongs to no control gives the dialog itself; focus in a window of no
    // running dialog gives nullptr.
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        platform::SystemDialog* host = platform::System(*it);
        if (focus->window() != host->Widget()) continue;
        PlatformWindow* control = host->ControlOf(focus);
        return control ? control->Object() : host->Dialog();
    }
    return nullptr;
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    QWidget* widget = platform::WidgetOf(this);
    if (!widget) return FALSE;
    const bool wasDisabled = !widget->isEnabled();
    widget->setEnabled(bEnable);
    // Tells the state before the call, as EnableWindow does on Windows: nonzero if the window was
    // disabled, not whether the call worked.
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    QWidget* widget = platform::WidgetOf(this);
    return widget && widget->isEnabled();
}

BOOL CWnd::IsWindowVisible() const {
    QWidget* widget = platform::WidgetOf(this);
    return widget && widget->isVisible();
}

void CWnd::Invalidate(BOOL /*bErase*/) {
    if (QWidget* widget = platform::WidgetOf(this)) widget->update();
}

void CWnd::OnSysCommand(UINT nID, LPARAM /*lParam*/) {
    platform::DialogHost* dialog = platform::DialogOf(this);
    if (!dialog) return;
    platform::SystemDialog* host = platform::System(dialog);
    // The system uses the low four bits of a system command itself, so they are masked off: 0xF012
    // is still SC_MOVE, 0xF010.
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
