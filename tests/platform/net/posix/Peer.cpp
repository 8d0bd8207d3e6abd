// The peer over POSIX sockets.
#include "Peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include <gtest/gtest.h>

namespace nettest {

namespace {

// Plays the far end of a connection or datagram exchange over blocking IPv4 sockets. The factories
// open a descriptor, give it to a Peer that owns it until it is closed or moved from, then bind or
// connect it. A failed open, bind or connect is a non-fatal test failure, so the caller still gets
// a Peer back. ReceiveFrom and Ended poll before reading to keep to their time limit; ReceiveAll
// has none.
sockaddr_in Loopback(uint16_t port, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return address;
}

int Fd(uintptr_t handle) { return static_cast<int>(static_cast<intptr_t>(handle)); }

constexpr uintptr_t kClosed = static_cast<uintptr_t>(-1);

// POLLRDHUP lets the other side's closing end the wait as data does. A timeout (0) and a failed
// poll (-1) both give false.
bool Readable(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

Peer::Peer(uintptr_t handle) : m_handle(handle) { EXPECT_GE(Fd(handle), 0); }

Peer::Peer(Peer&& other) noexcept : m_handle(other.m_handle) { other.m_handle = kClosed; }

Peer::~Peer() { Close(); }

Peer Peer::BoundUdp(uint16_t port, uint32_t hostOrderAddress) {
    Peer peer(static_cast<uintptr_t>(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)));
    const sockaddr_in local = Loopback(port, hostOrderAddress);
    EXPECT_EQ(bind(Fd(peer.m_handle), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    return peer;
}

Peer Peer::Udp(uint16_t port) { return BoundUdp(port, INADDR_LOOPBACK); }

Peer Peer::UdpOnEveryAddress(uint16_t port) { return BoundUdp(port, INADDR_ANY); }

Peer Peer::ConnectedTo(uint16_t port, int receiveBuffer) {
    Peer peer(static_cast<uintptr_t>(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    // Must come before connect, since TCP settles its window scaling in the handshake. Zero or
    // less keeps the system's default size.
    if (receiveBuffer > 0)
        setsockopt(Fd(peer.m_handle), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in server = Loopback(port);
    EXPECT_EQ(connect(Fd(peer.m_handle), reinterpret_cast<const sockaddr*>(&server), sizeof server),
              0);
    return peer;
}

bool Peer::IsOpen() const { return m_handle != kClosed; }

uint16_t Peer::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(Fd(m_handle), reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

void Peer::SendTo(const std::string& bytes, uint16_t port) const {
    const sockaddr_in to = Loopback(port);
    EXPECT_EQ(sendto(Fd(m_handle), bytes.data(), bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(bytes.size()));
}

bool Peer::ReceiveFrom(std::string& bytes, uint16_t& senderPort, int timeoutMs) const {
    if (!Readable(Fd(m_handle), timeoutMs)) return false;
    static thread_local char buffer[65536];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // MSG_DONTWAIT keeps a wake-up that brings no datagram from blocking past the timeout. An
    // empty datagram gives n = 0 and still counts as received.
    const ssize_t n = recvfrom(Fd(m_handle), buffer, sizeof buffer, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return false;
    bytes.assign(buffer, static_cast<size_t>(n));
    senderPort = ntohs(from.sin_port);
    return true;
}

void Peer::SendAll(const std::string& bytes) const {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(Fd(m_handle), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return ADD_FAILURE() << "peer send failed";
        sent += static_cast<size_t>(n);
    }
}

std::string Peer::ReceiveAll(size_t limit) const {
    std::string bytes;
    static thread_local char buffer[65536];
    // The limit stops further reads but does not cut the result: with a limit of 10, a first read
    // of 30 bytes returns all 30.
    while (bytes.size() < limit) {
        const ssize_t n = recv(Fd(m_handle), buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

bool Peer::Ended(int timeoutMs) const {
    if (!Readable(Fd(m_handle), timeoutMs)) return false;
    char byte;
    // Zero is an orderly close, negative an error such as a reset. If data was waiting, the answer
    // is false and one byte of it is consumed.
    return recv(Fd(m_handle), &byte, 1, MSG_DONTWAIT) <= 0;
}

void Peer::Shutdown() const { shutdown(Fd(m_handle), SHUT_RDWR); }

void Peer::Reset() {
    const linger abortive{1, 0};
    // Lingering for zero seconds makes the close drop unsent data and send a reset instead of the
    // usual ending, so it has to precede Close.
    setsockopt(Fd(m_handle), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    Close();
}

void Peer::Close() {
    if (m_handle != kClosed) close(Fd(m_handle));
    m_handle = kClosed;
}

int OpenHandleCount() {
    // The listing holds a descriptor of its own while it is read, which is counted too; it cancels
    // out when two counts are compared.
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<int>(std::distance(begin(fds), end(fds)));
}

}  // namespace nettest
