// GBK (code page 936) bytes to and from Unicode, at the widget boundary.
#pragma once

#include <QString>
#include <string>

namespace platform::gbk {

// Bytes that are no valid GBK become U+FFFD, one for each byte that cannot start a
// character; nothing is dropped and nothing throws.
QString Decode(const char* bytes, size_t length);
inline QString Decode(const std::string& bytes) { return Decode(bytes.data(), bytes.size()); }
QString Decode(const char* text);  // NUL-terminated; nullptr gives an empty string

// Characters that GBK cannot hold become '?'.
std::string Encode(const QString& text);

// The text of a multi-line box: CR LF, and a lone CR or LF, is one line break ('\n').
QString DecodeLines(const std::string& bytes);
// A line break becomes CR LF.
std::string EncodeLines(const QString& text);
// Line breaks in the bytes, counted as DecodeLines counts them.
int CountLineBreaks(const std::string& bytes);

}  // namespace platform::gbk
