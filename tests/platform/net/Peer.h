// The other end of a test: a blocking socket on 127.0.0.1 over the system's own sockets
// (support/PlainSocket.h), used from the test or a thread of it. No system header here, so
// that tests see only the platform's names.
#pragma once

#include <cstdint>
#include <string>

#include "Pump.h"
#include "support/PlainSocket.h"

namespace nettest {

// What the system itself still holds for a socket of the layer, by its handle: the bytes
// of a stream, the size of the next datagram.
unsigned long HeldBySystem(uintptr_t handle);

class Peer {
public:
    static Peer Udp(uint16_t port);                // bound to 127.0.0.1:port
    static Peer UdpOnEveryAddress(uint16_t port);  // bound to 0.0.0.0:port
    // A stream connected to 127.0.0.1:port; a receive buffer of that size if not 0.
    static Peer ConnectedTo(uint16_t port, int receiveBuffer = 0);

    Peer(Peer&& other) noexcept;
    Peer& operator=(Peer&&) = delete;
    ~Peer();

    bool IsOpen() const;
    uint16_t LocalPort() const;
    void SendTo(const std::string& bytes, uint16_t port) const;
    // One datagram, waiting at most timeoutMs; false if none came.
    bool ReceiveFrom(std::string& bytes, uint16_t& senderPort, int timeoutMs) const;
    void SendAll(const std::string& bytes) const;
    // Reads until the peer closes or limit bytes have come.
    std::string ReceiveAll(size_t limit) const;
    // True once the other end has ended the connection (an end or a reset) within timeoutMs.
    bool Ended(int timeoutMs) const;
    void Shutdown() const;  // ends a read waiting in another thread
    void Reset();           // ends the connection with a reset instead of an orderly close
    void Close();

private:
    explicit Peer(support::PlainSocket::Type type);
    static Peer BoundUdp(uint16_t port, const char* address);
    support::PlainSocket m_socket;
};

}  // namespace nettest
