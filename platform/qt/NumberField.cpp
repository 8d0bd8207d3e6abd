/*
 * Reads the text from left to right as blanks, sign, digits and blanks, and writes the result only
 * after the whole text and the range have passed.
 */
#include "qt/NumberField.h"

namespace platform {
namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

bool ParseWholeNumber(const std::string& text, long long min, long long max, long long& value) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    bool negative = false;
    // Steps past one sign at most, so "+-5" and "- 5" fail for want of a digit right after it.
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const size_t digitsStart = i;
    long long magnitude = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        if (magnitude <= max + 1) magnitude = magnitude * 10 + (text[i] - '0');
    if (i == digitsStart) return false;
    while (i < n && IsBlank(text[i])) ++i;
    // Anything left over refuses the text, as in "12 3".
    if (i != n) return false;
    const long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue < min || signedValue > max) return false;
    value = signedValue;
    return true;
}

}  // namespace platform
