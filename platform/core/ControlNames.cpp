/*
 * Works out which label or group box names a control, purely from the rectangles in the dialog
 * template. NamingControlIndex first looks for the nearest label in the same innermost group box,
 * measured by GapBefore, and falls back to the smallest captioned group around the control. Each
 * query scans the template's controls afresh, and nothing is cached.
 */
#include "core/ControlNames.h"

#include <climits>

namespace platform {
namespace {

struct Box {
    int left, top, right, bottom;  // right and bottom lie just outside
};

Box BoxOf(const ControlTemplate& control) {
    return {control.x, control.y, control.x + control.cx, control.y + control.cy};
}

// Ranges that only touch do not overlap: 0 to 10 and 10 to 20 fail at 10 < 10.
bool Overlap(int from1, int to1, int from2, int to2) { return from1 < to2 && from2 < to1; }

bool Encloses(const Box& outer, const Box& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Controls whose text is their value, not a caption.
bool NamedByNeighbour(ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit:
        case ControlKind::ListBox:
        case ControlKind::ComboBox:
        case ControlKind::IpAddress:
            return true;
        default:
            return false;
    }
}

bool HasCaption(const ControlTemplate& control) { return control.text && *control.text; }

// The smallest group box around control `index` (captioned ones only, if asked), or -1.
int InnermostGroup(const DialogTemplate& dialog, int index, bool captioned) {
    const Box box = BoxOf(dialog.controls[index]);
    int best = -1;
    // The area is computed as long long so that the product of two int sizes cannot overflow. On
    // equal areas the earlier control in the template wins.
    long long bestArea = LLONG_MAX;
    for (int i = 0; i < dialog.controlCount; ++i) {
        const ControlTemplate& group = dialog.controls[i];
        if (i == index || group.kind != ControlKind::GroupBox) continue;
        if (captioned && !HasCaption(group)) continue;
        const long long area = static_cast<long long>(group.cx) * group.cy;
        if (Encloses(BoxOf(group), box) && area < bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

// How far the label lies before the control (above it or left of it), or -1 if it does not.
int GapBefore(const Box& label, const Box& control) {
    // Above is tried before left. A label ending at 20 over a control starting at 23 gives 3,
    // touching edges give 0, and a label that is only diagonal to the control gives -1.
    if (label.bottom <= control.top && Overlap(label.left, label.right, control.left, control.right))
        return control.top - label.bottom;
    if (label.right <= control.left && Overlap(label.top, label.bottom, control.top, control.bottom))
        return control.left - label.right;
    return -1;
}

}  // namespace

std::string WithoutMnemonic(const std::string& caption) {
    std::string text;
    for (size_t i = 0; i < caption.size(); ++i) {
        // Skips the '&' and lets the next character through, even another '&': "A && &B" becomes
        // "A & B". A lone '&' at the end is dropped.
        if (caption[i] == '&' && ++i == caption.size()) break;
        text += caption[i];
    }
    return text;
}

bool MarksMnemonic(const ControlTemplate& control) {
    return !(control.kind == ControlKind::Label && (control.style & SS_NOPREFIX));
}

int NamingControlIndex(const DialogTemplate& dialog, int index) {
    if (index < 0 || index >= dialog.controlCount) return -1;
    const ControlTemplate& control = dialog.controls[index];
    if (!NamedByNeighbour(control.kind)) return -1;
    const Box box = BoxOf(control);
    const int group = InnermostGroup(dialog, index, false);
    int best = -1;
    int bestGap = INT_MAX;
    for (int i = 0; i < dialog.controlCount; ++i) {
        const ControlTemplate& label = dialog.controls[i];
        if (label.kind != ControlKind::Label || !HasCaption(label)) continue;
        // Two controls outside every group box both have -1 here and so count as being together.
        if (InnermostGroup(dialog, i, false) != group) continue;
        const int gap = GapBefore(BoxOf(label), box);
        if (gap >= 0 && gap < bestGap) {
            best = i;
            bestGap = gap;
        }
    }
    // The fallback may pass over an inner group box without a caption and take a captioned one
    // further out.
    return best >= 0 ? best : InnermostGroup(dialog, index, true);
}

}  // namespace platform
