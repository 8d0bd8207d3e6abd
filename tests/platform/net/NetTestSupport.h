// Loopback peers as plain POSIX sockets, and waiting on the event loop.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

// glibc's byte-order macros would rename the socket layer's functions.
#undef ntohl
#undef htonl
#undef ntohs
#undef htons

#define PLATFORM_WINSOCK_QUALIFIED
#include "platform/Socket.h"

namespace nettest {

// Runs the event loop until condition() holds or timeoutMs passes; returns condition().
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void Pump(int ms) {
    WaitUntil([] { return false; }, ms);
}

inline sockaddr_in Loopback(uint16_t port, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return address;
}

// The other end of a test: a blocking POSIX socket on 127.0.0.1.
class RawPeer {
public:
    // Bound to 127.0.0.1, or to every address.
    static RawPeer Udp(uint16_t port, uint32_t hostOrderAddress = INADDR_LOOPBACK) {
        RawPeer peer(socket(AF_INET, SOCK_DGRAM, 0));
        const sockaddr_in local = Loopback(port, hostOrderAddress);
        EXPECT_EQ(bind(peer.m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
        return peer;
    }
    // A receiveBuffer above 0 keeps the peer's window that small.
    static RawPeer ConnectedTo(uint16_t port, int receiveBuffer = 0) {
        RawPeer peer(socket(AF_INET, SOCK_STREAM, 0));
        if (receiveBuffer > 0)
            setsockopt(peer.m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const sockaddr_in server = Loopback(port);
        EXPECT_EQ(connect(peer.m_fd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
        return peer;
    }

    RawPeer(RawPeer&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    RawPeer& operator=(RawPeer&&) = delete;
    ~RawPeer() { Close(); }

    int Fd() const { return m_fd; }
    uint16_t LocalPort() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    void SendTo(const std::string& bytes, uint16_t port) const {
        const sockaddr_in to = Loopback(port);
        EXPECT_EQ(sendto(m_fd, bytes.data(), bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }
    void SendAll(const std::string& bytes) const {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return ADD_FAILURE() << "peer send failed";
            sent += static_cast<size_t>(n);
        }
    }
    // Reads until the peer closes or limit bytes have come.
    std::string ReceiveAll(size_t limit) const {
        std::string bytes;
        char buffer[65536];
        while (bytes.size() < limit) {
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }
    // Ends the connection with a reset instead of an orderly close.
    void Reset() {
        const linger abortive{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        Close();
    }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    explicit RawPeer(int fd) : m_fd(fd) { EXPECT_GE(fd, 0); }
    int m_fd;
};

}  // namespace nettest
