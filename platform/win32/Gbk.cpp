// GBK (code page 936) bytes to and from UTF-16 through the system's converter.
#include "win32/Win32.h"

#include <cstring>

#include "win32/Gbk.h"

namespace platform::gbk {
namespace {

const UINT kGbk = 936;
const wchar_t kReplacement = 0xFFFD;

std::wstring ToWide(UINT codePage, const char* bytes, size_t length) {
    if (length == 0) return std::wstring();
    const int count = static_cast<int>(length);
    // The first call only measures, the second fills. As the length is passed explicitly, no
    // closing NUL is counted in the result.
    const int needed = ::MultiByteToWideChar(codePage, 0, bytes, count, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(needed), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes, count, text.data(), needed);
    return text;
}

// The one unit that length bytes (1 or 2) make, or 0 if they are no character.
wchar_t OneCharacter(const char* bytes, int length) {
    // Room for two units lets a pair of bytes that reads as two characters show itself: made is
    // then 2 and the answer 0. A NUL byte would also give 0, so Decode handles bytes below 0x80
    // itself.
    wchar_t unit[2] = {};
    const int made = ::MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, length, unit, 2);
    return made == 1 ? unit[0] : 0;
}

bool IsLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

size_t CharLengthAt(const char* bytes, size_t at, size_t length) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    // A lead byte at the very end, or before a byte it makes no character with, counts alone: D6
    // D0 is 2 long, but D6 before a line feed is 1, so the line feed is not swallowed.
    if (byte < 0x80 || !IsLead(byte) || at + 1 >= length) return 1;
    return OneCharacter(bytes + at, 2) != 0 ? 2 : 1;
}

// A character beyond the BMP (a surrogate pair) is one character, which GBK cannot hold.
bool HasPair(const wchar_t* text, size_t length) {
    for (size_t at = 0; at + 1 < length; ++at)
        if (IS_SURROGATE_PAIR(text[at], text[at + 1])) return true;
    return false;
}

std::wstring PairsAsOneCharacter(const wchar_t* text, size_t length) {
    std::wstring units;
    units.reserve(length);
    // The units "a", high half, low half, "b" become "a?b". A half standing alone is copied as it
    // is.
    for (size_t at = 0; at < length; ++at) {
        const bool pair = at + 1 < length && IS_SURROGATE_PAIR(text[at], text[at + 1]);
        units.push_back(pair ? L'?' : text[at]);
        if (pair) ++at;
    }
    return units;
}

}  // namespace

// The system's converter first; where its reading is not one unit per character as
// CharLength counts them (bytes that are no GBK), character by character.
std::wstring Decode(const char* bytes, size_t length) {
    if (length == 0) return std::wstring();
    // Counts characters as if each lead byte paired with the byte after it: 41 D6 D0 makes 2. The
    // converter's result is accepted below only if it has just as many units.
    size_t characters = 0;
    bool ascii = true;
    for (size_t at = 0; at < length; ++characters) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x80) ascii = false;
        at += byte >= 0x80 && IsLead(byte) && at + 1 < length ? 2 : 1;
    }
    if (ascii) return std::wstring(bytes, bytes + length);
    const int count = static_cast<int>(length);
    // The strict flag makes the call return 0 on invalid bytes, which leads to the loop below.
    const int needed = ::MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
    if (needed > 0 && static_cast<size_t>(needed) == characters) {
        std::wstring text(static_cast<size_t>(needed), L'\0');
        ::MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, count, text.data(), needed);
        return text;
    }
    std::wstring text;
    text.reserve(length);
    for (size_t at = 0; at < length;) {
        const size_t size = CharLengthAt(bytes, at, length);
        const wchar_t unit = static_cast<unsigned char>(bytes[at]) < 0x80
                                 ? static_cast<wchar_t>(bytes[at])
                                 : OneCharacter(bytes + at, static_cast<int>(size));
        // Each step adds exactly one unit, even for an unreadable byte. The edit box code depends
        // on this: it finds edits by unit position and splices the bytes by stepping with
        // CharLength.
        text.push_back(unit != 0 ? unit : kReplacement);
        at += size;
    }
    return text;
}

std::wstring Decode(const char* text) { return text ? Decode(text, std::strlen(text)) : std::wstring(); }

size_t CharLength(const std::string& bytes, size_t at) {
    // Past the end the answer is 1, not 0, so a loop that steps by it still moves on.
    return at < bytes.size() ? CharLengthAt(bytes.data(), at, bytes.size()) : 1;
}

bool EndsInsideCharacter(const std::string& bytes) {
    if (bytes.empty() || !IsLead(static_cast<unsigned char>(bytes.back()))) return false;
    // The last byte alone cannot decide, as second bytes share the lead range. The walk from the
    // start finds where the last character begins: D6 D0 gives 0, so it is whole; D6 D0 D6 gives
    // 2, the last byte, so a character is left open.
    size_t at = 0;
    size_t last = 0;
    while (at < bytes.size()) {
        last = at;
        at += CharLength(bytes, at);
    }
    return last + 1 == bytes.size();
}

std::string Encode(const wchar_t* text, size_t length) {
    if (length == 0) return std::string();
    // Goes one call deep at most: with each pair replaced by '?', no pair is left in units.
    if (HasPair(text, length)) {
        const std::wstring units = PairsAsOneCharacter(text, length);
        return Encode(units.data(), units.size());
    }
    const int count = static_cast<int>(length);
    // A character GBK lacks becomes "?", though with flags 0 the system may choose a similar one
    // instead.
    const int needed = ::WideCharToMultiByte(kGbk, 0, text, count, nullptr, 0, "?", nullptr);
    if (needed <= 0) return std::string();
    std::string bytes(static_cast<size_t>(needed), '\0');
    ::WideCharToMultiByte(kGbk, 0, text, count, bytes.data(), needed, "?", nullptr);
    return bytes;
}

std::wstring Wide(const char* utf8) {
    // For literals kept in UTF-8, such as the messages in Files.cpp; text in the program's own
    // bytes goes through Decode.
    return utf8 ? ToWide(CP_UTF8, utf8, std::strlen(utf8)) : std::wstring();
}

}  // namespace platform::gbk
