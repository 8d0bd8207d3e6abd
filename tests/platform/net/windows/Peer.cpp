// The peer over Windows Sockets.
#include "Peer.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

namespace nettest {

namespace {

// Plays the far end of a connection or datagram exchange over blocking Windows sockets. Winsock is
// started during static initialisation, before a test can open a socket, and the constructor
// checks that this worked. The factories wrap a new handle in a Peer, which owns it until it is
// closed or moved from, then bind or connect it. Failures there are non-fatal, so the caller still
// gets a Peer back.
const bool g_started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

sockaddr_in Loopback(uint16_t port, u_long hostOrderAddress = INADDR_LOOPBACK) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return address;
}

SOCKET Handle(uintptr_t handle) { return static_cast<SOCKET>(handle); }

bool Readable(SOCKET handle, int timeoutMs) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(handle, &ready);
    // Splits milliseconds into whole seconds and microseconds: 2500 becomes 2 s and 500000 us.
    // Winsock ignores select's first argument.
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &ready, nullptr, nullptr, &timeout) > 0;
}

}  // namespace

Peer::Peer(uintptr_t handle) : m_handle(handle) {
    EXPECT_TRUE(g_started);
    EXPECT_NE(Handle(handle), INVALID_SOCKET);
}

// The source is left with INVALID_SOCKET, so its destructor does not close the handle the new Peer
// now owns.
Peer::Peer(Peer&& other) noexcept : m_handle(other.m_handle) { other.m_handle = INVALID_SOCKET; }

Peer::~Peer() { Close(); }

Peer Peer::BoundUdp(uint16_t port, uint32_t hostOrderAddress) {
    Peer peer(socket(AF_INET, SOCK_DGRAM, 0));
    const sockaddr_in local = Loopback(port, hostOrderAddress);
    EXPECT_EQ(bind(Handle(peer.m_handle), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    return peer;
}

Peer Peer::Udp(uint16_t port) { return BoundUdp(port, INADDR_LOOPBACK); }

Peer Peer::UdpOnEveryAddress(uint16_t port) { return BoundUdp(port, INADDR_ANY); }

Peer Peer::ConnectedTo(uint16_t port, int receiveBuffer) {
    Peer peer(socket(AF_INET, SOCK_STREAM, 0));
    // Must come before connect, since TCP settles its window scaling in the handshake. Zero or
    // less keeps the system's default size.
    if (receiveBuffer > 0)
        setsockopt(Handle(peer.m_handle), SOL_SOCKET, SO_RCVBUF,
                   reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
    const sockaddr_in server = Loopback(port);
    EXPECT_EQ(connect(Handle(peer.m_handle), reinterpret_cast<const sockaddr*>(&server),
                      sizeof server),
              0);
    return peer;
}

bool Peer::IsOpen() const { return Handle(m_handle) != INVALID_SOCKET; }

uint16_t Peer::LocalPort() const {
    sockaddr_in local{};
    int length = sizeof local;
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
    // The read below has no non-blocking flag, so this wait is what enforces the timeout.
    if (!Readable(Handle(m_handle), timeoutMs)) return false;
    static thread_local char buffer[65536];
    sockaddr_in from{};
    int length = sizeof from;
    const int n = recvfrom(Handle(m_handle), buffer, sizeof buffer, 0,
                           reinterpret_cast<sockaddr*>(&from), &length);
    // An empty datagram gives n = 0 and counts as received. A negative n, for instance after an
    // earlier datagram met a closed port, returns false without waiting out the timeout.
    if (n < 0) return false;
    bytes.assign(buffer, static_cast<size_t>(n));
    senderPort = ntohs(from.sin_port);
    return true;
}

void Peer::SendAll(const std::string& bytes) const {
    // One send may take only part of the data: if 60 of 100 bytes go, the next round starts at
    // offset 60 with 40 left.
    for (size_t sent = 0; sent < bytes.size();) {
        const int n = send(Handle(m_handle), bytes.data() + sent,
                           static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return ADD_FAILURE() << "peer send failed: " << WSAGetLastError();
        sent += static_cast<size_t>(n);
    }
}

std::string Peer::ReceiveAll(size_t limit) const {
    std::string bytes;
    static thread_local char buffer[65536];
    // Ends at the limit, at the other side's close or at an error. The last read is kept whole, so
    // the result can exceed the limit.
    while (bytes.size() < limit) {
        const int n = recv(Handle(m_handle), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

bool Peer::Ended(int timeoutMs) const {
    if (!Readable(Handle(m_handle), timeoutMs)) return false;
    char byte;
    // A close gives 0 and a reset a negative value. Waiting data gives false and loses one byte to
    // this check.
    return recv(Handle(m_handle), &byte, 1, 0) <= 0;
}

// Ends both directions but keeps the handle, so IsOpen stays true until Close.
void Peer::Shutdown() const { shutdown(Handle(m_handle), SD_BOTH); }

void Peer::Reset() {
    const linger abortive{1, 0};
    // Zero linger time turns the close that follows into a reset and drops unsent data.
    setsockopt(Handle(m_handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
               sizeof abortive);
    Close();
}

void Peer::Close() {
    if (Handle(m_handle) != INVALID_SOCKET) closesocket(Handle(m_handle));
    // Makes a second Close, or the destructor after Reset, do nothing.
    m_handle = INVALID_SOCKET;
}

int OpenHandleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return static_cast<int>(count);
}

}  // namespace nettest
