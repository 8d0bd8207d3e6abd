// The host's name from the system (its addresses: Interfaces.h).
#include <string>

#include "core/socket/SystemCalls.h"

namespace net {

int SystemHostName(char* name, int namelen) {
    if (!EnsureSystemStarted()) return platform::FailSocketCall(WSANOTINITIALISED);
    if (::gethostname(name, namelen) != 0) return SetLastErrorFromSystem();
    name[namelen - 1] = '\0';
    return 0;
}

std::string OwnHostName() {
    char buffer[256] = {};
    if (!EnsureSystemStarted() || ::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return buffer;
}

}  // namespace net
