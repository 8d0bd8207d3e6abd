// The events of every socket as messages to one message-only window of the socket layer's
// own (WSAAsyncSelect): a socket is found by its handle and the message number it was
// given. All on the thread that uses the sockets.
#pragma once

#include <cstdint>

#include "SocketLayer.h"

struct PlatformSocket;

namespace net {

// The window, made on first use; null if it cannot be made.
WinHWND SocketWindow();
// Enters the socket under a message number of its own: 0 (not entered) if the layer has
// no window.
UINT RegisterSocket(PlatformSocket& socket);
// No more of its messages come through, nor its yield timer.
void UnregisterSocket(PlatformSocket& socket);
// The same socket, if it still exists after a handler ran.
PlatformSocket* FindSocket(WinSOCKET handle, uint64_t serial);

// True when reading should wait for the window's other messages first; YieldReading then
// brings the socket's reads back after them.
bool ShouldYield();
void YieldReading(PlatformSocket& socket);

// Of the dispatch (PlatformSocket.cpp): what the window hears of a socket.
void DeliverEvent(PlatformSocket& socket, int event, int error);
void DeliverReads(PlatformSocket& socket);

}  // namespace net
