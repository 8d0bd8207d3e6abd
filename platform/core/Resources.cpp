/*
 * Looks up dialogs, strings, icons and the version record across the registered bundles. The
 * searches run in registration order, so the first bundle with an id wins.
 */
#include "platform/Resources.h"

#include <vector>

namespace {
// A function-local static is built on first use, so registration also works from static
// initialisers that run early.
std::vector<const ResourceBundle*>& Bundles() {
    static std::vector<const ResourceBundle*> bundles;
    return bundles;
}
}  // namespace

bool RegisterResources(const ResourceBundle* bundle) {
    // Only the pointer is kept: the bundle must outlive every lookup.
    Bundles().push_back(bundle);
    return true;
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    for (const ResourceBundle* b : Bundles())
        for (int i = 0; i < b->dialogCount; ++i)
            if (b->dialogs[i].id == id) return &b->dialogs[i];
    return nullptr;
}

const char* FindStringResource(UINT id) {
    for (const ResourceBundle* b : Bundles())
        for (int i = 0; i < b->stringCount; ++i)
            if (b->strings[i].id == id) return b->strings[i].text;
    return nullptr;
}

const IconResource* FindIconResource(UINT id) {
    for (const ResourceBundle* b : Bundles())
        for (int i = 0; i < b->iconCount; ++i)
            if (b->icons[i].id == id) return &b->icons[i];
    return nullptr;
}

const VersionRecord* FindVersionRecord() {
    for (const ResourceBundle* b : Bundles())
        if (b->version) return b->version;
    return nullptr;
}
