// A numeric field's text as data exchange reads it.
#pragma once

#include <string>

namespace platform {

// A decimal whole number with an optional sign, blanks or tabs around it, within
// min..max. FALSE (value untouched) otherwise.
bool ParseWholeNumber(const std::string& text, long long min, long long max, long long& value);

}  // namespace platform
