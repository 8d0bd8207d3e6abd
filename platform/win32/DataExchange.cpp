// How the data exchange reads and writes the controls' text: it goes to the system's
// window as it is.
#include "win32/Win32.h"

#include "win32/WindowImpl.h"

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
