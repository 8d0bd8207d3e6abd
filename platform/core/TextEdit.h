// The operator's edit of a control's text, found between two UTF-16 texts and applied to
// the bytes behind the text. Each backend says where its decoder's characters begin.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// One edit of a text: at position, removed characters gave way to added ones.
struct TextEdit {
    int position = 0;
    int removed = 0;
    int added = 0;
};

// The smallest edit that turns before into after. Where more than one place fits (a
// character typed beside the same character), the one at hint is taken: hint is where the
// control said the edit began (-1: not known).
TextEdit FindEdit(std::u16string_view before, std::u16string_view after, int hint);

// The length in bytes (at least 1) of the character that starts at offset at of bytes, as
// the control's text shows it.
using CharacterLength = std::function<size_t(const std::string& bytes, size_t at)>;

// The bytes with characters [position, position + removed) replaced by typed. Every other
// byte stays as it is. Positions past the end count as the end.
std::string SpliceEdit(const std::string& bytes, int position, int removed,
                       const std::string& typed, const CharacterLength& length);

}  // namespace platform
