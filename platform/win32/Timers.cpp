// The dialog's timers over the system's timers of its window, each tick to the dialog.
#include "win32/Win32.h"

#include "win32/WindowImpl.h"

namespace platform {

DWORD TickTime() { return ::GetTickCount(); }

bool SystemDialog::StartSystemTimer(UINT_PTR id, UINT periodMs) {
    return Handle() && ::SetTimer(Handle(), id, periodMs, nullptr) != 0;
}

void SystemDialog::StopSystemTimer(UINT_PTR id) {
    if (Handle()) ::KillTimer(Handle(), id);
}

}  // namespace platform
