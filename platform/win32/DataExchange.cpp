// How the data exchange reads and writes the controls: the text goes to the system's
// window as it is, a check box is read from its button.
#include "win32/Win32.h"

#include "win32/Button.h"

namespace platform {

// A value that holds the text already keeps its buffer (and whatever shares it).
void ReadExchangedText(PlatformWindow* control, CString& value) {
    const std::string& text = control->Text();
    if (value.Bytes() != text) value.Assign(text.data(), text.size());
}

void WriteExchangedText(PlatformWindow* control, const CString& value) {
    System(control)->SetText(value.GetString(), static_cast<size_t>(value.GetLength()));
}

void WriteExchangedText(PlatformWindow* control, const char* bytes, size_t length) {
    System(control)->SetText(bytes, length);
}

// The system's window keeps the text: no string of the program's shares it.
const CString* KeptString(PlatformWindow* /*control*/) { return nullptr; }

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
