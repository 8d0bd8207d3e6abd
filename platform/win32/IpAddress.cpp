// CIPAddressCtrl over the system's address control.
#include "win32/Win32.h"

#include "win32/Gbk.h"
#include "win32/IpAddress.h"

namespace platform {

// The four fields get the dialog's font, as the control's own text would: the system's
// control may keep them in a default font, where three digits need not fit.
void IpAddressControl::Start(WinHWND dialog) {
    const auto font = static_cast<WPARAM>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    if (!handle || !font) return;
    for (WinHWND field = ::GetWindow(handle, GW_CHILD); field;
         field = ::GetWindow(field, GW_HWNDNEXT))
        ::SendMessageW(field, WM_SETFONT, font, FALSE);
}

// The text is its four fields, whoever set them.
const std::string& IpAddressControl::Text() {
    m_text = gbk::Encode(SystemText());
    return m_text;
}

bool IpAddressControl::TakeCommand(UINT /*code*/, WinHWND /*from*/, bool /*dialogEnding*/) {
    if (ProgramChanging()) return false;
    m_shownAddress = -1;  // the operator's
    return true;
}

// The address it shows already is not set again (each of its fields would be redrawn).
void IpAddressControl::SetAddress(DWORD address) {
    if (m_shownAddress == static_cast<long long>(address)) return;
    ProgramChange own(this);
    ::SendMessageW(handle, IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
    m_shownAddress = address;
}

void IpAddressControl::ClearAddress() {
    ProgramChange own(this);
    ::SendMessageW(handle, IPM_CLEARADDRESS, 0, 0);
    m_shownAddress = -1;
}

}  // namespace platform

void CIPAddressCtrl::SetAddress(DWORD dwAddress) {
    if (auto* control = platform::ControlCast<platform::IpAddressControl>(this))
        control->SetAddress(dwAddress);
}

void CIPAddressCtrl::SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) {
    SetAddress((DWORD{f0} << 24) | (DWORD{f1} << 16) | (DWORD{f2} << 8) | DWORD{f3});
}

int CIPAddressCtrl::GetAddress(DWORD& dwAddress) const {
    dwAddress = 0;
    if (!platform::ControlCast<platform::IpAddressControl>(this)) return 0;
    WinDWORD address = 0;
    const auto filled = static_cast<int>(
        platform::Send(this, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
    dwAddress = static_cast<DWORD>(address);
    return filled;
}

void CIPAddressCtrl::ClearAddress() {
    if (auto* control = platform::ControlCast<platform::IpAddressControl>(this))
        control->ClearAddress();
}

BOOL CIPAddressCtrl::IsBlank() const {
    return !platform::ControlCast<platform::IpAddressControl>(this) ||
           platform::Send(this, IPM_ISBLANK) != 0;
}
