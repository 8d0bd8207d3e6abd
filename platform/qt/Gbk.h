// GBK (code page 936) bytes to and from Unicode, at the widget boundary.
#pragma once

#include <QString>
#include <string>

#include "core/TextEdit.h"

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

// ---- the operator's edits, applied to the bytes behind the text

using platform::TextEdit;

// The smallest edit that turns before into after. Where more than one place fits (a
// character typed beside the same character), the one at hint is taken: hint is where the
// widget said the edit began.
TextEdit FindEdit(const QString& before, const QString& after, int hint);

// The bytes with characters [position, position + removed) of their text as Decode shows
// it replaced by typed, encoded. Every other byte stays as it is; what GBK cannot hold
// becomes '?'. Positions past the end count as the end.
std::string SpliceEdit(const std::string& bytes, int position, int removed,
                       const QString& typed);
// The same for the text of a multi-line box, as DecodeLines shows it: CR LF, a lone CR and
// a lone LF each count as one line break; a typed line break becomes CR LF.
std::string SpliceLinesEdit(const std::string& bytes, int position, int removed,
                            const QString& typed);

}  // namespace platform::gbk
