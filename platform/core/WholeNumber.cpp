/*
 * Collects the digits as an unsigned magnitude, then applies the sign and the range, and writes
 * value only after every check has passed.
 */
#include "core/WholeNumber.h"

#include <climits>

namespace platform {
namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

bool ParseWholeNumber(const std::string& text, long long min, long long max, long long& value) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const size_t digitsStart = i;
    // The magnitude counts up to that of LLONG_MIN; anything larger is out of every range.
    const unsigned long long kLargest = static_cast<unsigned long long>(LLONG_MAX) + 1;
    unsigned long long magnitude = 0;
    bool tooLarge = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Asks whether magnitude * 10 + digit would exceed kLargest without computing it: after
        // 922337203685477580 the digit 8 still fits, 9 does not. The loop runs on, so the
        // remaining digits are still consumed.
        if (magnitude > (kLargest - digit) / 10)
            tooLarge = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // Empty text, blanks alone and a lone sign end here.
    if (i == digitsStart) return false;
    while (i < n && IsBlank(text[i])) ++i;
    if (i != n || tooLarge) return false;
    // This magnitude exists only as a negative number, LLONG_MIN.
    if (!negative && magnitude == kLargest) return false;
    // Negated while still unsigned, because negating LLONG_MIN's magnitude as a signed number
    // would overflow.
    const long long signedValue = negative ? static_cast<long long>(0 - magnitude)
                                           : static_cast<long long>(magnitude);
    if (signedValue < min || signedValue > max) return false;
    value = signedValue;
    return true;
}

}  // namespace platform
