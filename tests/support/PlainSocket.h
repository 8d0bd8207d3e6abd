// The other end of a test, of the soak or of a tool: a plain socket of the system's own
// (POSIX sockets on Linux, Windows Sockets on Windows) on loopback. No system header here,
// so that its users see only the platform's names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace support {

class PlainSocket {
public:
    enum Type { Datagram, Stream };
    static constexpr std::intptr_t kNone = -1;

    PlainSocket() : m_handle(kNone) {}  // none yet
    explicit PlainSocket(Type type);      // open, not bound
    PlainSocket(PlainSocket&& other) noexcept;
    PlainSocket& operator=(PlainSocket&& other) noexcept;
    PlainSocket(const PlainSocket&) = delete;
    PlainSocket& operator=(const PlainSocket&) = delete;
    ~PlainSocket();  // closes it

    bool IsOpen() const { return m_handle != kNone; }
    std::intptr_t Handle() const { return m_handle; }
    // The socket is the caller's from now on, to close.
    std::intptr_t Release();

    // address: dotted text; port 0: one the system picks.
    bool Bind(const char* address, int port);
    bool Connect(const char* address, int port);  // waits until connected or refused
    // A connect that does not wait: true if connected or under way.
    bool StartConnect(const char* address, int port);
    bool Listen(int backlog);
    int LocalPort() const;

    void SetNonBlocking();
    void SetReceiveBuffer(int bytes);
    void SetSendBuffer(int bytes);
    void SetSendTimeout(int ms);  // also bounds a waiting connect on Linux
    void ReuseAddress();

    // The count sent, or -1 (LastError); a send to a peer gone raises no signal.
    long SendTo(const char* data, size_t size, const char* address, int port) const;
    long Send(const char* data, size_t size) const;
    // One read: its length, 0 at the end of a stream, -1 on error (LastError).
    long Receive(char* buffer, size_t size) const;
    long ReceiveFrom(char* buffer, size_t size, int* senderPort) const;
    // Something to read (or the end, or an error) within timeoutMs.
    bool Readable(int timeoutMs) const;

    void Shutdown() const;  // both directions; ends a read waiting in another thread
    void Reset();           // closes with a reset instead of an orderly end
    void Close();

    static int LastError();
    static bool WouldBlock(int error);
    static std::string ErrorText(int error);

private:
    std::intptr_t m_handle;
};

// The local port of a socket, 0 if it has none.
int LocalPort(std::intptr_t handle);
// Keeps the system's send buffer of a socket (the program's too) that small.
void SetSendBuffer(std::intptr_t handle, int bytes);
// What the system still holds to be read on a socket: the bytes of a stream, the size of
// the next datagram.
unsigned long WaitingBytes(std::intptr_t handle);

}  // namespace support
