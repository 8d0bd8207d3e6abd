// CButton over the system's push buttons, check boxes and radio buttons.
#include "win32/Win32.h"

#include "win32/Button.h"

namespace platform {

// A check box or radio button the window layer set tells the program nothing.
bool ButtonControl::TakeCommand(UINT /*code*/, WinHWND /*from*/, bool /*dialogEnding*/) {
    if (entry->kind != ControlKind::AutoCheckBox && entry->kind != ControlKind::AutoRadioButton)
        return true;
    if (ProgramChanging()) return false;
    if (IsCheckBox()) m_check = -1;  // the system has turned it
    return true;
}

// A check box's state is kept beside it until the operator clicks it; a radio button's is
// always asked for (a click on another button of its group changes it).
int ButtonControl::GetCheck() {
    if (m_check >= 0) return m_check;
    const auto check = static_cast<int>(::SendMessageW(handle, BM_GETCHECK, 0, 0));
    if (IsCheckBox()) m_check = check;
    return check;
}

void ButtonControl::SetCheck(int check) {
    if (m_check >= 0 && m_check == check) return;
    ProgramChange own(this);
    ::SendMessageW(handle, BM_SETCHECK, static_cast<WPARAM>(check), 0);
    if (IsCheckBox()) m_check = static_cast<int>(::SendMessageW(handle, BM_GETCHECK, 0, 0));
}

CheckControl* ButtonCheck(const PlatformWindow* window) {
    return ControlCast<ButtonControl>(window);
}

}  // namespace platform
