// CIPAddressCtrl's control over the system's address control.
#pragma once

#include "win32/WindowImpl.h"

namespace platform {

class IpAddressControl final : public SystemWindow {
public:
    using SystemWindow::SystemWindow;

    void Start(WinHWND dialog) override;
    const std::string& Text() override;
    bool TakeCommand(UINT code, WinHWND from, bool dialogEnding) override;

    void SetAddress(DWORD address);
    void ClearAddress();
    // The operator changed a field.
    void TakeFieldChange() { m_shownAddress = -1; }

protected:
    CWnd* NewStandIn() const override { return new CIPAddressCtrl; }

private:
    // The address it shows as the program set it; -1 once the operator changed a field or
    // it was cleared.
    long long m_shownAddress = -1;
};

}  // namespace platform
