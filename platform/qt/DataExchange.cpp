// How the data exchange reads and writes the controls' text: an edit shares its kept
// string with the program's.
#include "qt/WindowImpl.h"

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
