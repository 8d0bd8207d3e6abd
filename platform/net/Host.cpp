// The host's name from the system (its addresses: Interfaces.h).
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/socket/SystemCalls.h"

namespace net {

int SystemHostName(char* name, int namelen) {
    if (::gethostname(name, static_cast<size_t>(namelen)) != 0) {
        platform::SetSocketError(errno == ENAMETOOLONG ? WSAEFAULT : ToWsaError(errno));
        return SOCKET_ERROR;
    }
    name[namelen - 1] = '\0';
    return 0;
}

std::string OwnHostName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return buffer;
}

}  // namespace net
