// The last socket-layer error of each thread, as a Windows Sockets code, and the ways a
// call of either socket layer fails with one.
#pragma once

#include "platform/Types.h"

namespace platform {

void SetSocketError(int wsaError);
// Sets the error; returns FALSE for the call to return.
BOOL FailSocket(int wsaError);
// Sets the error; returns SOCKET_ERROR for the call to return.
int FailSocketCall(int wsaError);

}  // namespace platform
