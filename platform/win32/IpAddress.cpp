// CIPAddressCtrl over the system's address control.
#include "win32/Win32.h"

#include "win32/WindowImpl.h"

// The four fields get the dialog's font, as the control's own text would: the system's
// control may keep them in a default font, where three digits need not fit.
void platform::SystemWindow::StartIpAddress(WinHWND dialog) {
    const auto font = static_cast<WPARAM>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    if (!handle || !font) return;
    for (WinHWND field = ::GetWindow(handle, GW_CHILD); field;
         field = ::GetWindow(field, GW_HWNDNEXT))
        ::SendMessageW(field, WM_SETFONT, font, FALSE);
}

bool platform::SystemWindow::TakeIpAddressCommand() {
    if (ProgramChanging()) return false;
    shownAddress = -1;  // the operator's
    return true;
}

// The address it shows already is not set again (each of its fields would be redrawn).
void CIPAddressCtrl::SetAddress(DWORD dwAddress) {
    if (!platform::IsKind(this, ControlKind::IpAddress)) return;
    if (platform::System(this)->shownAddress == static_cast<long long>(dwAddress)) return;
    platform::ProgramChange own(platform::System(this));
    platform::Send(this, IPM_SETADDRESS, 0, static_cast<LPARAM>(dwAddress));
    platform::System(this)->shownAddress = dwAddress;
}

void CIPAddressCtrl::SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) {
    SetAddress((DWORD{f0} << 24) | (DWORD{f1} << 16) | (DWORD{f2} << 8) | DWORD{f3});
}

int CIPAddressCtrl::GetAddress(DWORD& dwAddress) const {
    dwAddress = 0;
    if (!platform::IsKind(this, ControlKind::IpAddress)) return 0;
    WinDWORD address = 0;
    const auto filled = static_cast<int>(
        platform::Send(this, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
    dwAddress = static_cast<DWORD>(address);
    return filled;
}

void CIPAddressCtrl::ClearAddress() {
    if (!platform::IsKind(this, ControlKind::IpAddress)) return;
    platform::ProgramChange own(platform::System(this));
    platform::Send(this, IPM_CLEARADDRESS);
    platform::System(this)->shownAddress = -1;
}

BOOL CIPAddressCtrl::IsBlank() const {
    return !platform::IsKind(this, ControlKind::IpAddress) ||
           platform::Send(this, IPM_ISBLANK) != 0;
}
