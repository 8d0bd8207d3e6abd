// Labels, group boxes and icons.
#pragma once

#include "qt/WindowImpl.h"

namespace platform {

// Label, group box or icon.
class StaticControl final : public SystemWindow {
public:
    StaticControl(DialogHost* host, const ControlTemplate& entry, QWidget* parent);

protected:
    CWnd* NewStandIn() const override { return new CStatic; }
    void ShowText() override;
};

}  // namespace platform
