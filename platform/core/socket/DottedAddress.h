// IPv4 addresses as text: the strict dotted quad both socket layers read and write.
#pragma once

#include <cstdint>

namespace platform {

// Strict dotted quad "a.b.c.d", each part 0..255 in decimal. Network byte order.
bool ParseDottedAddress(const char* text, uint32_t& networkOrder);
// Writes "a.b.c.d" and its NUL into out (16 bytes); returns the length.
int FormatDottedAddress(uint32_t networkOrder, char out[16]);

}  // namespace platform
