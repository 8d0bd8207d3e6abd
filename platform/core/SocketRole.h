// What a socket of either layer is for at the moment, and the two addresses it has.
#pragma once

namespace net {

enum class SocketRole {
    Unconnected,  // a stream socket neither listening nor connected
    Datagram,
    Listener,
    Connecting,
    Connection,
};

enum class AddressOf { Local, Peer };

}  // namespace net
