// What an open socket is and holds alike on both socket layers: its owner and kind, its
// role, the gate of its read notifications, a CSocket's send queue. Each layer's
// PlatformSocket adds its system's side.
#pragma once

#include "core/socket/ReadGate.h"
#include "core/socket/SendQueue.h"

class CAsyncSocket;

namespace net {

// What a socket is for at the moment, and the two addresses it has.
enum class SocketRole {
    Unconnected,  // a stream socket neither listening nor connected
    Datagram,
    Listener,
    Connecting,
    Connection,
};

enum class AddressOf { Local, Peer };

}  // namespace net

namespace platform {

class SocketState {
public:
    SocketState(CAsyncSocket& socketOwner, int socketType, long eventMask)
        : owner(&socketOwner), type(socketType), events(eventMask) {}
    SocketState(const SocketState&) = delete;
    SocketState& operator=(const SocketState&) = delete;

    net::SocketRole Role() const { return m_role; }

    CAsyncSocket* const owner;
    const int type;
    const long events;
    bool waits = false;  // a CSocket: Accept, Receive and Connect wait, Send queues
    ReadGate reading;
    SendQueue output;  // a CSocket connection's bytes the system has not taken yet

protected:
    ~SocketState() = default;
    void SetRole(net::SocketRole role) { m_role = role; }

private:
    net::SocketRole m_role = net::SocketRole::Unconnected;
};

}  // namespace platform
