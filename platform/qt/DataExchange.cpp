// How the data exchange reads and writes the controls: an edit shares its kept string
// with the program's, a check box is read from its button.
#include "qt/Button.h"

namespace platform {

void ReadExchangedText(PlatformWindow* control, CString& value) {
    System(control)->GetString(value);
}

void WriteExchangedText(PlatformWindow* control, const CString& value) {
    System(control)->SetString(value, false);
}

void WriteExchangedText(PlatformWindow* control, const char* bytes, size_t length) {
    System(control)->SetText(bytes, length, false);
}

const CString* KeptString(PlatformWindow* control) { return System(control)->KeptString(); }

}  // namespace platform

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    auto* button = platform::ControlCast<platform::ButtonControl>(
        platform::ExchangedControl(pDX, nIDC));
    if (!button) return;
    if (pDX->m_bSaveAndValidate)
        value = button->GetCheck();
    else
        button->SetCheck(value);
}
