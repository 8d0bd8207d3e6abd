// Resources as data: dialog templates, the string table, icons, the version record.
// Texts are GBK bytes, as the terminal holds all its text.
#pragma once

#include <cstddef>

#include "platform/Types.h"

enum class ControlKind {
    DefPushButton,
    PushButton,
    AutoCheckBox,
    AutoRadioButton,
    Edit,       // one-line, or multi-line with ES_MULTILINE
    Label,      // left-aligned static text
    GroupBox,
    ListBox,
    ComboBox,   // drop-down with an edit field
    IpAddress,  // four-field IPv4 address control
    Icon,       // static icon; resourceId names it
};

// One control: position and size in dialog units. Template order is creation and tab order.
struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;  // caption, or nullptr
    int x, y, cx, cy;
    DWORD style;        // WS_*, ES_*, LBS_*, CBS_*, SS_* bits
    UINT resourceId;    // icon of an Icon control, else 0
};

struct DialogTemplate {
    UINT id;
    const char* caption;
    int x, y, cx, cy;  // position 0,0 means centred
    DWORD style;
    DWORD exStyle;
    const char* fontFace;
    int pointSize;
    const ControlTemplate* controls;
    int controlCount;
};

struct StringResource {
    UINT id;
    const char* text;
};

// An icon: the bytes of an .ico file holding all its images.
struct IconResource {
    UINT id;
    const unsigned char* data;
    size_t size;
};

struct VersionRecord {
    const char* fileVersion;     // "1.0.0.1"
    const char* productVersion;
    const char* translation;     // language and code page, "080404B0"
    const char* internalName;
    const char* originalFilename;
    const char* productName;
    const char* fileDescription;
    const char* companyName;
    const char* legalCopyright;
    const char* legalTrademarks;
};

struct ResourceBundle {
    const DialogTemplate* dialogs;
    int dialogCount;
    const StringResource* strings;
    int stringCount;
    const IconResource* icons;
    int iconCount;
    const VersionRecord* version;
};

// Bundles are searched in the order they were registered.
bool RegisterResources(const ResourceBundle* bundle);
const DialogTemplate* FindDialogTemplate(UINT id);
const char* FindStringResource(UINT id);  // nullptr if none
const IconResource* FindIconResource(UINT id);
const VersionRecord* FindVersionRecord();
