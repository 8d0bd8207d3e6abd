// The system's errors as the socket layer reports them: Windows Sockets' own codes.
#include "SocketLayer.h"

namespace net {

int SetLastErrorFromSystem() { return platform::FailSocketCall(::WSAGetLastError()); }

}  // namespace net
