// GBK (code page 936) bytes to and from UTF-16, at the widget boundary.
#pragma once

#include <string>

namespace platform::gbk {

// Bytes that are no valid GBK become U+FFFD; nothing is dropped.
std::wstring Decode(const char* bytes, size_t length);
inline std::wstring Decode(const std::string& bytes) { return Decode(bytes.data(), bytes.size()); }
std::wstring Decode(const char* text);  // NUL-terminated; nullptr gives an empty string

// Characters that GBK cannot hold become '?'.
std::string Encode(const wchar_t* text, size_t length);
inline std::string Encode(const std::wstring& text) { return Encode(text.data(), text.size()); }

// UTF-8 (the backend's own literals) to UTF-16.
std::wstring Wide(const char* utf8);

}  // namespace platform::gbk
