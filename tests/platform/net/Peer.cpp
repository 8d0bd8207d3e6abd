// The peer over the system's sockets (SystemSockets.h of posix/ or windows/).
#include "Peer.h"

#include "SystemSockets.h"

#include <gtest/gtest.h>

namespace nettest {

namespace {

system::Handle Handle(uintptr_t handle) { return static_cast<system::Handle>(handle); }

}  // namespace

sockaddr_in Loopback(uint16_t port, uint32_t hostOrderAddress) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return address;
}

unsigned long HeldBySystem(uintptr_t handle) { return system::WaitingBytes(Handle(handle)); }

Peer::Peer(uintptr_t handle) : m_handle(handle) {
    EXPECT_TRUE(system::Started());
    EXPECT_NE(Handle(handle), system::kNoHandle);
}

Peer::Peer(Peer&& other) noexcept : m_handle(other.m_handle) {
    other.m_handle = static_cast<uintptr_t>(system::kNoHandle);
}

Peer::~Peer() { Close(); }

Peer Peer::BoundUdp(uint16_t port, uint32_t hostOrderAddress) {
    system::Started();
    Peer peer(static_cast<uintptr_t>(socket(AF_INET, SOCK_DGRAM, 0)));
    const sockaddr_in local = Loopback(port, hostOrderAddress);
    EXPECT_EQ(bind(Handle(peer.m_handle), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    return peer;
}

Peer Peer::Udp(uint16_t port) { return BoundUdp(port, INADDR_LOOPBACK); }

Peer Peer::UdpOnEveryAddress(uint16_t port) { return BoundUdp(port, INADDR_ANY); }

Peer Peer::ConnectedTo(uint16_t port, int receiveBuffer) {
    system::Started();
    Peer peer(static_cast<uintptr_t>(socket(AF_INET, SOCK_STREAM, 0)));
    if (receiveBuffer > 0)
        setsockopt(Handle(peer.m_handle), SOL_SOCKET, SO_RCVBUF,
                   reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
    const sockaddr_in server = Loopback(port);
    EXPECT_EQ(connect(Handle(peer.m_handle), reinterpret_cast<const sockaddr*>(&server),
                      sizeof server),
              0);
    return peer;
}

bool Peer::IsOpen() const { return Handle(m_handle) != system::kNoHandle; }

uint16_t Peer::LocalPort() const {
    sockaddr_in local{};
    system::AddressLength length = sizeof local;
    getsockname(Handle(m_handle), reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

void Peer::SendTo(const std::string& bytes, uint16_t port) const {
    const sockaddr_in to = Loopback(port);
    EXPECT_EQ(sendto(Handle(m_handle), bytes.data(), static_cast<int>(bytes.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<int>(bytes.size()));
}

bool Peer::ReceiveFrom(std::string& bytes, uint16_t& senderPort, int timeoutMs) const {
    if (!system::Readable(Handle(m_handle), timeoutMs)) return false;
    static thread_local char buffer[65536];
    sockaddr_in from{};
    system::AddressLength length = sizeof from;
    const int n = static_cast<int>(recvfrom(Handle(m_handle), buffer, sizeof buffer, 0,
                                            reinterpret_cast<sockaddr*>(&from), &length));
    if (n < 0) return false;
    bytes.assign(buffer, static_cast<size_t>(n));
    senderPort = ntohs(from.sin_port);
    return true;
}

void Peer::SendAll(const std::string& bytes) const {
    for (size_t sent = 0; sent < bytes.size();) {
        const int n = static_cast<int>(send(Handle(m_handle), bytes.data() + sent,
                                            static_cast<int>(bytes.size() - sent),
                                            system::kSendFlags));
        if (n <= 0) return ADD_FAILURE() << "peer send failed: " << system::LastError();
        sent += static_cast<size_t>(n);
    }
}

std::string Peer::ReceiveAll(size_t limit) const {
    std::string bytes;
    static thread_local char buffer[65536];
    while (bytes.size() < limit) {
        const int n = static_cast<int>(recv(Handle(m_handle), buffer, sizeof buffer, 0));
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

bool Peer::Ended(int timeoutMs) const {
    if (!system::Readable(Handle(m_handle), timeoutMs)) return false;
    char byte;
    return recv(Handle(m_handle), &byte, 1, 0) <= 0;
}

void Peer::Shutdown() const { shutdown(Handle(m_handle), system::kBothDirections); }

void Peer::Reset() {
    const linger abortive{1, 0};
    setsockopt(Handle(m_handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
    Close();
}

void Peer::Close() {
    if (IsOpen()) system::CloseHandle(Handle(m_handle));
    m_handle = static_cast<uintptr_t>(system::kNoHandle);
}

}  // namespace nettest
