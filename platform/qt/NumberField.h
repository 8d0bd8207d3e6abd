// The text of a number field as the exchange reads it.
#pragma once

#include <string>

namespace platform {

// A decimal whole number with an optional sign, blanks or tabs around it, within
// min..max. False (value unchanged) for anything else, empty text included.
bool ParseWholeNumber(const std::string& text, long long min, long long max, long long& value);

}  // namespace platform
