// CButton over the system's push buttons, check boxes and radio buttons.
#include "win32/Win32.h"

#include "win32/WindowImpl.h"

// A check box or radio button the window layer set tells the program nothing.
bool PlatformWindow::TakeButtonCommand() {
    if (ProgramChanging()) return false;
    if (Kind() == ControlKind::AutoCheckBox) check = -1;  // the system has turned it
    return true;
}

// A check box's state is kept beside it until the operator clicks it; a radio button's is
// always asked for (a click on another button of its group changes it).
int CButton::GetCheck() const {
    if (!m_hWnd || m_hWnd->IsDialog()) return 0;
    if (m_hWnd->check >= 0) return m_hWnd->check;
    const auto check = static_cast<int>(platform::Send(this, BM_GETCHECK));
    if (m_hWnd->Kind() == ControlKind::AutoCheckBox) m_hWnd->check = check;
    return check;
}

void CButton::SetCheck(int nCheck) {
    if (!m_hWnd || m_hWnd->IsDialog()) return;
    if (m_hWnd->check >= 0 && m_hWnd->check == nCheck) return;
    platform::ProgramChange own(m_hWnd);
    platform::Send(this, BM_SETCHECK, static_cast<WPARAM>(nCheck));
    if (m_hWnd->Kind() == ControlKind::AutoCheckBox)
        m_hWnd->check = static_cast<int>(platform::Send(this, BM_GETCHECK));
}
