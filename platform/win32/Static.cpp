// The static controls over the system's: an icon's picture from the resource tables.
#include "win32/Win32.h"

#include "win32/Static.h"

void platform::StaticControl::Start(WinHWND /*dialog*/) {
    if (entry->kind != ControlKind::Icon) return;
    if (HICON picture = platform::LoadIconResource(entry->resourceId)) {
        platform::ProgramChange own(this);
        ::SendMessageW(handle, STM_SETICON, reinterpret_cast<WPARAM>(picture->big), 0);
    }
}
