// The names a dialog gives its controls, for the accessibility bus.
#pragma once

#include <string>

#include "platform/Resources.h"

namespace platform {

// A caption as it reads: '&' marks the next character as the mnemonic and is dropped
// ("&&" stands for one '&').
std::string WithoutMnemonic(const std::string& caption);
// Whether the control's caption marks its mnemonic so: all but labels with SS_NOPREFIX.
bool MarksMnemonic(const ControlTemplate& control);

// The template index of the label or group box whose caption names control `index`, or -1.
// Only controls whose text is their value, not a caption, are named so: edits, list and
// combo boxes, address controls. A label beside the control names it: one ending
// above it and overlapping it sideways, or one ending left of it on the same row, in the
// same innermost group box; the nearest wins. Without one, the caption of the innermost
// group box around the control names it.
int NamingControlIndex(const DialogTemplate& dialog, int index);

}  // namespace platform
