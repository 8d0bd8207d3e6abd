#include "core/socket/DottedAddress.h"

#include <cstring>

namespace platform {
namespace {

bool ParseDecimalPart(const char*& p, uint32_t& value) {
    int digits = 0;
    value = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 3) return false;
        value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    }
    return digits > 0 && value <= 255;
}

}  // namespace

// Network byte order is the order of the bytes in memory: "a" first.
bool ParseDottedAddress(const char* text, uint32_t& networkOrder) {
    if (text == nullptr) return false;
    const char* p = text;
    unsigned char bytes[4] = {};
    for (int part = 0; part < 4; ++part) {
        uint32_t value = 0;
        if (!ParseDecimalPart(p, value)) return false;
        if (part < 3 && *p++ != '.') return false;
        bytes[part] = static_cast<unsigned char>(value);
    }
    if (*p != '\0') return false;
    std::memcpy(&networkOrder, bytes, sizeof bytes);
    return true;
}

int FormatDottedAddress(uint32_t networkOrder, char out[16]) {
    unsigned char bytes[4];
    std::memcpy(bytes, &networkOrder, sizeof bytes);
    char* p = out;
    for (int part = 0; part < 4; ++part) {
        const unsigned value = bytes[part];
        if (value >= 100) *p++ = static_cast<char>('0' + value / 100);
        if (value >= 10) *p++ = static_cast<char>('0' + value / 10 % 10);
        *p++ = static_cast<char>('0' + value % 10);
        if (part < 3) *p++ = '.';
    }
    *p = '\0';
    return static_cast<int>(p - out);
}

}  // namespace platform
