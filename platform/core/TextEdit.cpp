/*
 * Finds the one stretch in which two UTF-16 texts differ, and applies such an edit to a byte
 * string. FindEdit strips the common prefix and suffix; SpliceEdit turns character positions into
 * byte offsets by stepping through the bytes with the caller's CharacterLength.
 */
#include "core/TextEdit.h"

#include <algorithm>

namespace platform {
namespace {

// The offset after count characters of the bytes from offset from, at most the end.
size_t SkipCharacters(const std::string& bytes, size_t from, int count,
                      const CharacterLength& length) {
    const size_t end = bytes.size();
    size_t at = from;
    // A length of 0 counts as 1 so that each step moves on; the min below cuts a last character
    // that would run past the end.
    for (int i = 0; i < count && at < end; ++i) at += std::max<size_t>(length(bytes, at), 1);
    return std::min(at, end);
}

}  // namespace

TextEdit FindEdit(std::u16string_view before, std::u16string_view after, int hint) {
    const size_t shorter = std::min(before.size(), after.size());
    size_t prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    auto editAt = [&](size_t start) {
        size_t suffix = 0;
        // The bound keeps suffix and prefix from overlapping: "aa" to "aaa" has prefix 2, so the
        // suffix stays 0 and one character is added at 2.
        while (suffix < shorter - start &&
               before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
            ++suffix;
        return TextEdit{static_cast<int>(start), static_cast<int>(before.size() - start - suffix),
                        static_cast<int>(after.size() - start - suffix)};
    };
    const TextEdit smallest = editAt(prefix);
    if (hint < 0 || static_cast<size_t>(hint) >= prefix) return smallest;
    // The same edit further left, inside a run of equal characters.
    const TextEdit hinted = editAt(static_cast<size_t>(hint));
    // For "aa" to "aaa" with hint 0 the suffix is 2, which again removes 0 and adds 1, so the hint
    // wins. A hint that would enlarge the edit is dropped.
    return hinted.removed == smallest.removed ? hinted : smallest;
}

std::string SpliceEdit(const std::string& bytes, int position, int removed,
                       const std::string& typed, const CharacterLength& length) {
    const size_t start = SkipCharacters(bytes, 0, std::max(position, 0), length);
    const size_t stop = SkipCharacters(bytes, start, std::max(removed, 0), length);
    std::string result;
    result.reserve(bytes.size() - (stop - start) + typed.size());
    result.append(bytes, 0, start);
    result += typed;
    result.append(bytes, stop, std::string::npos);
    return result;
}

}  // namespace platform
