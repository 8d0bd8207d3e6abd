// Event tables: the first handler that an object's tables (its own, then its bases')
// give for an event.
#include "platform/Window.h"

const MessageMap* CCmdTarget::GetThisMessageMap() {
    static const MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
    static const MessageMap map = {nullptr, entries};
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::DispatchEvent(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam,
                               LRESULT* result) {
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr)
        for (const MessageMapEntry* entry = map->entries; entry->thunk; ++entry)
            if (entry->message == message && entry->code == code && entry->id == id) {
                const LRESULT value = entry->thunk(this, wParam, lParam);
                if (result) *result = value;
                return TRUE;
            }
    return FALSE;
}
