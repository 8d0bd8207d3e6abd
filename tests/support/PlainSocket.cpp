// The plain socket over the system's own sockets; the two systems differ only in the
// block below.
#include "support/PlainSocket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <utility>

namespace support {
namespace {

#ifdef _WIN32
using Native = SOCKET;
using AddressLength = int;
// Winsock raises no signal for a peer that is gone, so a send needs no flag here.
const int kSendFlags = 0;
const int kBothDirections = SD_BOTH;
// StartConnect compares LastError with this: Winsock reports a non-blocking connect in progress as
// WSAEWOULDBLOCK, where Linux says EINPROGRESS.
const int kUnderWay = WSAEWOULDBLOCK;

// Started once for the process, for the peers.
void StartSockets() {
    // The static makes the first Open do the work, once even with several threads. A failed start
    // is not reported here: the socket call after it then fails, and the PlainSocket is not open.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
int SystemError() { return WSAGetLastError(); }
bool WouldBlockError(int error) { return error == WSAEWOULDBLOCK; }
void CloseNative(Native socket) { closesocket(socket); }
void SetNonBlockingNative(Native socket) {
    u_long on = 1;
    ioctlsocket(socket, FIONBIO, &on);
}
// Winsock ignores select's first argument. An ended or reset stream counts as readable too. The
// wait is split in two: 1500 ms becomes 1 s and 500000 us.
bool ReadableNative(Native socket, int timeoutMs) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(0, &ready, nullptr, nullptr, &timeout) > 0;
}
// A failed query gives 0, the same as nothing waiting.
unsigned long WaitingBytesNative(Native socket) {
    u_long bytes = 0;
    return ioctlsocket(socket, FIONREAD, &bytes) == 0 ? bytes : 0;
}
// Winsock wants this option as a DWORD of milliseconds, POSIX as a timeval, so SetOption cannot
// serve both with one type.
void SetSendTimeoutNative(Native socket, int ms) {
    const DWORD timeout = static_cast<DWORD>(ms);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
               sizeof timeout);
}
std::string SystemErrorText(int error) { return "error " + std::to_string(error); }
#else
using Native = int;
using AddressLength = socklen_t;
const int kSendFlags = MSG_NOSIGNAL;  // a peer gone is an error, not a signal
const int kBothDirections = SHUT_RDWR;
const int kUnderWay = EINPROGRESS;

void StartSockets() {}
int SystemError() { return errno; }
bool WouldBlockError(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
void CloseNative(Native socket) { close(socket); }
// The flags are read first and written back with one more, so those already set stay.
void SetNonBlockingNative(Native socket) {
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
}
// POLLRDHUP also wakes the wait when the peer has ended its sending side; poll reports errors and
// hang-ups unasked. A poll that fails returns -1 and counts as not readable.
bool ReadableNative(Native socket, int timeoutMs) {
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}
unsigned long WaitingBytesNative(Native socket) {
    int bytes = 0;
    return ioctl(socket, FIONREAD, &bytes) == 0 ? static_cast<unsigned long>(bytes) : 0;
}
void SetSendTimeoutNative(Native socket, int ms) {
    const timeval timeout{ms / 1000, (ms % 1000) * 1000};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}
std::string SystemErrorText(int error) { return std::strerror(error); }
#endif

// The header carries handles as intptr_t to stay free of system types; this is the way back. kNone
// turns into the system's own invalid value, so a call on a closed socket fails with an error.
Native NativeOf(std::intptr_t handle) { return static_cast<Native>(handle); }

sockaddr_in Address(const char* dotted, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

// The option's length is taken from T, so value must have exactly the type the system expects for
// name: int for the buffer sizes, linger for SO_LINGER.
template <typename T>
void SetOption(std::intptr_t handle, int name, const T& value) {
    setsockopt(NativeOf(handle), SOL_SOCKET, name, reinterpret_cast<const char*>(&value),
               sizeof value);
}

std::intptr_t Open(PlainSocket::Type type) {
    StartSockets();
    const int kind = type == PlainSocket::Stream ? SOCK_STREAM : SOCK_DGRAM;
#ifdef _WIN32
    const Native socket = ::socket(AF_INET, kind, 0);
    return socket == INVALID_SOCKET ? PlainSocket::kNone : static_cast<std::intptr_t>(socket);
#else
    // A failure is -1, which is kNone already. SOCK_CLOEXEC keeps the socket out of programs the
    // process starts.
    return ::socket(AF_INET, kind | SOCK_CLOEXEC, 0);
#endif
}

}  // namespace

PlainSocket::PlainSocket(Type type) : m_handle(Open(type)) {}

// The source is left with kNone, so its destructor closes nothing.
PlainSocket::PlainSocket(PlainSocket&& other) noexcept : m_handle(other.Release()) {}

PlainSocket& PlainSocket::operator=(PlainSocket&& other) noexcept {
    // Without this test, a move onto itself would close the socket and keep kNone.
    if (this != &other) {
        Close();
        m_handle = other.Release();
    }
    return *this;
}

PlainSocket::~PlainSocket() { Close(); }

std::intptr_t PlainSocket::Release() { return std::exchange(m_handle, kNone); }

bool PlainSocket::Bind(const char* address, int port) {
    const sockaddr_in local = Address(address, port);
    return bind(NativeOf(m_handle), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

bool PlainSocket::Connect(const char* address, int port) {
    const sockaddr_in remote = Address(address, port);
    return connect(NativeOf(m_handle), reinterpret_cast<const sockaddr*>(&remote),
                   sizeof remote) == 0;
}

// Call SetNonBlocking first, or Connect waits. The error is read straight after the failed
// connect, before another call can replace it. True is not yet a connection: it may still be
// refused later.
bool PlainSocket::StartConnect(const char* address, int port) {
    return Connect(address, port) || LastError() == kUnderWay;
}

bool PlainSocket::Listen(int backlog) { return listen(NativeOf(m_handle), backlog) == 0; }

// The qualified name picks the free function; a plain LocalPort would find this member.
int PlainSocket::LocalPort() const { return support::LocalPort(m_handle); }

void PlainSocket::SetNonBlocking() { SetNonBlockingNative(NativeOf(m_handle)); }

void PlainSocket::SetReceiveBuffer(int bytes) { SetOption(m_handle, SO_RCVBUF, bytes); }

void PlainSocket::SetSendBuffer(int bytes) { support::SetSendBuffer(m_handle, bytes); }

void PlainSocket::SetSendTimeout(int ms) { SetSendTimeoutNative(NativeOf(m_handle), ms); }

// Takes effect only if called before Bind.
void PlainSocket::ReuseAddress() { SetOption(m_handle, SO_REUSEADDR, int{1}); }

long PlainSocket::SendTo(const char* data, size_t size, const char* address, int port) const {
    const sockaddr_in to = Address(address, port);
    return static_cast<long>(sendto(NativeOf(m_handle), data, static_cast<int>(size), 0,
                                    reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

// The size goes through int, which is what Winsock takes, so it must fit in one. A stream may take
// fewer bytes than asked; the caller has to send the rest.
long PlainSocket::Send(const char* data, size_t size) const {
    return static_cast<long>(send(NativeOf(m_handle), data, static_cast<int>(size), kSendFlags));
}

long PlainSocket::Receive(char* buffer, size_t size) const {
    return static_cast<long>(recv(NativeOf(m_handle), buffer, static_cast<int>(size), 0));
}

long PlainSocket::ReceiveFrom(char* buffer, size_t size, int* senderPort) const {
    sockaddr_in from{};
    AddressLength length = sizeof from;
    const long n = static_cast<long>(recvfrom(NativeOf(m_handle), buffer, static_cast<int>(size),
                                              0, reinterpret_cast<sockaddr*>(&from), &length));
    // senderPort may be null, and is left untouched when the read fails.
    if (n >= 0 && senderPort) *senderPort = ntohs(from.sin_port);
    return n;
}

bool PlainSocket::Readable(int timeoutMs) const {
    return ReadableNative(NativeOf(m_handle), timeoutMs);
}

// The handle stays open and owned; Close is still needed.
void PlainSocket::Shutdown() const { shutdown(NativeOf(m_handle), kBothDirections); }

void PlainSocket::Reset() {
    if (!IsOpen()) return;
    // Lingering switched on with a time of 0 makes the close drop unsent data and send a reset.
    // The option must therefore be set before Close.
    linger abortive{};
    abortive.l_onoff = 1;
    abortive.l_linger = 0;
    SetOption(m_handle, SO_LINGER, abortive);
    Close();
}

void PlainSocket::Close() {
    // Release sets kNone before the system closes the handle, so a second Close or the destructor
    // does nothing and cannot hit a newer socket that got the same number.
    if (IsOpen()) CloseNative(NativeOf(Release()));
}

// Read it right after the call that failed; a later system call may change it.
int PlainSocket::LastError() { return SystemError(); }

bool PlainSocket::WouldBlock(int error) { return WouldBlockError(error); }

std::string PlainSocket::ErrorText(int error) { return SystemErrorText(error); }

// After a Bind to port 0 this tells which port the system picked. An unbound socket gives 0 on
// both systems, whether getsockname fails or reports port 0.
int LocalPort(std::intptr_t handle) {
    sockaddr_in local{};
    AddressLength length = sizeof local;
    if (getsockname(NativeOf(handle), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

void SetSendBuffer(std::intptr_t handle, int bytes) { SetOption(handle, SO_SNDBUF, bytes); }

unsigned long WaitingBytes(std::intptr_t handle) { return WaitingBytesNative(NativeOf(handle)); }

}  // namespace support
