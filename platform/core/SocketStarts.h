// The starts of a socket layer, counted alike on every system: WSAStartup calls not yet
// matched by WSACleanup, the faults a test asks of the next start (or watch), and the clean-up at exit
// of the starts AfxSocketInit made.
#pragma once

namespace platform {

// The error the next WSAStartup is to give, 0 for none; asking forgets it.
int TakeStartupFault();
// Whether the next AfxSocketInit is to fail; asking forgets it.
bool TakeSocketInitFault();
// The error the next start of watching a socket is to give, 0 for none; asking forgets it.
int TakeWatchFault();

// Whether version major.minor comes before otherMajor.otherMinor.
bool IsVersionBelow(unsigned char major, unsigned char minor, unsigned char otherMajor,
                    unsigned char otherMinor);

void CountStart();
// One start less; false (nothing counted) when none is left.
bool CountCleanup();

// One more start that cleanup ends at exit (when the process can run anything at exit).
void CleanUpAtExit(void (*cleanup)());

}  // namespace platform
