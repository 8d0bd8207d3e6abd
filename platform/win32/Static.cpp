// The static controls over the system's: an icon's picture from the resource tables.
#include "win32/Win32.h"

#include "win32/WindowImpl.h"

namespace platform {

void ShowIconPicture(PlatformWindow* icon) {
    if (HICON picture = LoadIconResource(icon->entry->resourceId)) {
        ProgramChange own(icon);
        ::SendMessageW(icon->handle, STM_SETICON, reinterpret_cast<WPARAM>(picture->big), 0);
    }
}

}  // namespace platform
