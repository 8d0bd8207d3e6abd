// Push buttons, check boxes and radio buttons over the system's buttons.
#pragma once

#include "core/window/Checks.h"
#include "win32/WindowImpl.h"

namespace platform {

// Push button, check box or radio button.
class ButtonControl final : public SystemWindow, public CheckControl {
public:
    using SystemWindow::SystemWindow;

    int GetCheck() override;
    void SetCheck(int check) override;
    bool TakeCommand(UINT code, WinHWND from, bool dialogEnding) override;

protected:
    CWnd* NewStandIn() const override { return new CButton; }

private:
    bool IsCheckBox() const { return entry->kind == ControlKind::AutoCheckBox; }

    // A check box's state as last set or asked for; -1 once the operator clicked it.
    int m_check = -1;
};

}  // namespace platform
