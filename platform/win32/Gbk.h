// GBK (code page 936) bytes to and from UTF-16, at the widget boundary.
#pragma once

#include <string>

namespace platform::gbk {

// Each character of the bytes is one UTF-16 unit: a byte below 0x80, a lead byte with
// the byte after it, or a byte that starts no character (that one becomes U+FFFD).
// Nothing is dropped.
std::wstring Decode(const char* bytes, size_t length);
inline std::wstring Decode(const std::string& bytes) { return Decode(bytes.data(), bytes.size()); }
std::wstring Decode(const char* text);  // NUL-terminated; nullptr gives an empty string

// The length in bytes of the character at offset at, as Decode reads it.
size_t CharLength(const std::string& bytes, size_t at);
// The bytes end inside a character: text appended after them may join it.
bool EndsInsideCharacter(const std::string& bytes);

// Characters that GBK cannot hold become '?', one for each (a surrogate pair is one).
std::string Encode(const wchar_t* text, size_t length);
inline std::string Encode(const std::wstring& text) { return Encode(text.data(), text.size()); }

// UTF-8 (the backend's own literals) to UTF-16.
std::wstring Wide(const char* utf8);

}  // namespace platform::gbk
