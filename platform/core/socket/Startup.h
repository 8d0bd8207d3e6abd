// What the socket layers' own starts ask of the start counted alike on every system
// (Startup.cpp).
#pragma once

namespace platform {

// The error the next start of watching a socket is to give, 0 for none; asking forgets it.
int TakeWatchFault();

// Whether version major.minor comes before otherMajor.otherMinor.
bool IsVersionBelow(unsigned char major, unsigned char minor, unsigned char otherMajor,
                    unsigned char otherMinor);

}  // namespace platform
