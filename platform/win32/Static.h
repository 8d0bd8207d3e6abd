// Labels, group boxes and icons over the system's static controls.
#pragma once

#include "win32/WindowImpl.h"

namespace platform {

// Label, group box or icon.
class StaticControl final : public SystemWindow {
public:
    using SystemWindow::SystemWindow;

    void Start(WinHWND dialog) override;

protected:
    CWnd* NewStandIn() const override { return new CStatic; }
};

}  // namespace platform
