// CButton over the system's push buttons, check boxes and radio buttons.
#include "win32/Win32.h"

#include "win32/WindowImpl.h"

// A check box or radio button the window layer set tells the program nothing.
bool platform::SystemWindow::TakeButtonCommand() {
    if (ProgramChanging()) return false;
    if (Kind() == ControlKind::AutoCheckBox) check = -1;  // the system has turned it
    return true;
}

// A check box's state is kept beside it until the operator clicks it; a radio button's is
// always asked for (a click on another button of its group changes it).
int CButton::GetCheck() const {
    if (!m_hWnd || platform::System(this)->IsDialog()) return 0;
    if (platform::System(this)->check >= 0) return platform::System(this)->check;
    const auto check = static_cast<int>(platform::Send(this, BM_GETCHECK));
    if (platform::System(this)->Kind() == ControlKind::AutoCheckBox)
        platform::System(this)->check = check;
    return check;
}

void CButton::SetCheck(int nCheck) {
    if (!m_hWnd || platform::System(this)->IsDialog()) return;
    if (platform::System(this)->check >= 0 && platform::System(this)->check == nCheck) return;
    platform::ProgramChange own(platform::System(this));
    platform::Send(this, BM_SETCHECK, static_cast<WPARAM>(nCheck));
    if (platform::System(this)->Kind() == ControlKind::AutoCheckBox)
        platform::System(this)->check = static_cast<int>(platform::Send(this, BM_GETCHECK));
}
