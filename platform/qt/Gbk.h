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
QString DecodeLines(const char* bytes, size_t length);
inline QString DecodeLines(const std::string& bytes) {
    return DecodeLines(bytes.data(), bytes.size());
}
// What a box that shows DecodeLines of bytes[0, from) needs to show DecodeLines(bytes):
// `remove` characters taken off its end, then `text` added. lastShown is the box's last
// character (any character if it is empty).
struct LinesTail {
    int remove = 0;
    QString text;
};
LinesTail DecodeLinesTail(const std::string& bytes, size_t from, QChar lastShown);
// A line break becomes CR LF.
std::string EncodeLines(const QString& text);
// Line breaks in the bytes, counted as DecodeLines counts them.
int CountLineBreaks(const char* bytes, size_t length);
inline int CountLineBreaks(const std::string& bytes) {
    return CountLineBreaks(bytes.data(), bytes.size());
}
// Line breaks of bytes[0, length), given those of bytes[0, from) (from <= length).
int CountLineBreaksAfter(const char* bytes, size_t length, size_t from, int breaksBefore);

}  // namespace platform::gbk
