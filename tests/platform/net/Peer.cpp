// The peer over the system's own sockets.
#include "Peer.h"

#include <gtest/gtest.h>

namespace nettest {

using support::PlainSocket;

Peer::Peer(PlainSocket::Type type) : m_socket(type) { EXPECT_TRUE(m_socket.IsOpen()); }

Peer::Peer(Peer&& other) noexcept = default;

Peer::~Peer() = default;

unsigned long HeldBySystem(uintptr_t handle) {
    return support::WaitingBytes(static_cast<std::intptr_t>(handle));
}

Peer Peer::BoundUdp(uint16_t port, const char* address) {
    Peer peer(PlainSocket::Datagram);
    EXPECT_TRUE(peer.m_socket.Bind(address, port));
    return peer;
}

Peer Peer::Udp(uint16_t port) { return BoundUdp(port, "127.0.0.1"); }

Peer Peer::UdpOnEveryAddress(uint16_t port) { return BoundUdp(port, "0.0.0.0"); }

Peer Peer::ConnectedTo(uint16_t port, int receiveBuffer) {
    Peer peer(PlainSocket::Stream);
    if (receiveBuffer > 0) peer.m_socket.SetReceiveBuffer(receiveBuffer);
    EXPECT_TRUE(peer.m_socket.Connect("127.0.0.1", port));
    return peer;
}

bool Peer::IsOpen() const { return m_socket.IsOpen(); }

uint16_t Peer::LocalPort() const { return static_cast<uint16_t>(m_socket.LocalPort()); }

void Peer::SendTo(const std::string& bytes, uint16_t port) const {
    EXPECT_EQ(m_socket.SendTo(bytes.data(), bytes.size(), "127.0.0.1", port),
              static_cast<long>(bytes.size()));
}

bool Peer::ReceiveFrom(std::string& bytes, uint16_t& senderPort, int timeoutMs) const {
    if (!m_socket.Readable(timeoutMs)) return false;
    static thread_local char buffer[65536];
    int sender = 0;
    const long n = m_socket.ReceiveFrom(buffer, sizeof buffer, &sender);
    if (n < 0) return false;
    bytes.assign(buffer, static_cast<size_t>(n));
    senderPort = static_cast<uint16_t>(sender);
    return true;
}

void Peer::SendAll(const std::string& bytes) const {
    for (size_t sent = 0; sent < bytes.size();) {
        const long n = m_socket.Send(bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return ADD_FAILURE() << "peer send failed: " << PlainSocket::LastError();
        sent += static_cast<size_t>(n);
    }
}

std::string Peer::ReceiveAll(size_t limit) const {
    std::string bytes;
    static thread_local char buffer[65536];
    while (bytes.size() < limit) {
        const long n = m_socket.Receive(buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

bool Peer::Ended(int timeoutMs) const {
    if (!m_socket.Readable(timeoutMs)) return false;
    char byte;
    return m_socket.Receive(&byte, 1) <= 0;
}

void Peer::Shutdown() const { m_socket.Shutdown(); }

void Peer::Reset() { m_socket.Reset(); }

void Peer::Close() { m_socket.Close(); }

}  // namespace nettest
