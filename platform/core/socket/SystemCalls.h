// What each socket layer gives the parts both share (core/socket/): its system's side of
// their calls. Each layer defines these over its own system.
#pragma once

#include <string>

#include "SocketLayer.h"

namespace net {

// gethostname of the system: 0, or SOCKET_ERROR with the error set.
int SystemHostName(char* name, int namelen);
// The machine's own name, "" if it has none.
std::string OwnHostName();

// The system's part of a WSAStartup that asked for version (at least 1.1): data filled
// for the version granted; 0, or the error.
int StartSystem(WORD version, winsock::WSADATA& data);
// The system's part of a WSACleanup that ended a start.
void StopSystem();
// What the process needs once AfxSocketInit has started the layer.
void PrepareProcess();

}  // namespace net
