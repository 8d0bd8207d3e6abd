// The check of check boxes and radio buttons: the calls of CButton and the exchange on it,
// written once; each backend's button keeps it on its system (ButtonCheck).
#pragma once

struct PlatformWindow;

namespace platform {

class CheckControl {
public:
    virtual ~CheckControl() = default;

    virtual int GetCheck() = 0;
    virtual void SetCheck(int check) = 0;
};

// The button a window is, or nullptr (each backend's Button.cpp).
CheckControl* ButtonCheck(const PlatformWindow* window);

}  // namespace platform
