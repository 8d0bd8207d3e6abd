// What the socket layer takes from the system ahead of the caller. Under Wine every socket
// call is a round trip to its server, and a notification more than one: a datagram
// socket's reader thread drains the socket into a queue of its own, and the window hears
// of what waits with one message per batch. Each read call of the caller is then served
// from here, exactly as the system would have served it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "SocketLayer.h"

namespace net {

class DatagramReader {
public:
    // Reads the socket from a thread of its own; wake runs on that thread when a batch of
    // datagrams waits, or the last of a burst, and the window has not been told since it
    // last looked.
    DatagramReader(WinSOCKET handle, std::function<void()> wake);
    ~DatagramReader();  // stops the thread; what nobody took goes with the socket
    DatagramReader(const DatagramReader&) = delete;
    DatagramReader& operator=(const DatagramReader&) = delete;

    // False if the thread could not be started: the socket is then read as before.
    bool Running() const { return m_thread.joinable(); }
    // The oldest datagram into bytes (at least as large as any datagram), its length
    // (kTooLong if it was longer than the reads asked for) and its sender; false if none
    // waits.
    bool Take(std::vector<char>& bytes, int& length, sockaddr_in& from);
    static constexpr int kTooLong = -2;  // never SOCKET_ERROR
    // A read call of the owner asks for length bytes. Under Wine a read costs more the
    // larger its buffer: once the owner has asked, the reader reads no more than the most
    // it ever asked for, and a datagram longer than that is too long for it, as it would
    // have been for that call. Until then the reader has room for any datagram.
    void Asked(int length);
    // Waits at most timeoutMs for a datagram; true if one waits.
    bool WaitForDatagram(int timeoutMs);
    // The window looks at the queue now: what comes after this is told again.
    void Looking();
    // The window will look again by itself (a message of its own is on the way).
    void WillLook();

private:
    struct Slot {
        std::vector<char> bytes;
        int length;
        sockaddr_in from;
    };
    static constexpr size_t kSlots = 8192;
    static constexpr size_t kByteLimit = 4 << 20;  // as much as the socket's own buffer
    static constexpr size_t kKeptCapacity = 2048;  // a larger slot gives its memory back
    static constexpr size_t kBatch = 64;           // as many as the window takes at a time

    void Run();
    // Wakes the window if it has not been told and at least that many datagrams wait.
    void TellWindow(size_t atLeast);
    bool Full() const { return m_count == kSlots || m_bytes >= kByteLimit; }

    const WinSOCKET m_handle;
    const std::function<void()> m_wake;
    HANDLE m_readable = nullptr;  // the system's FD_READ
    HANDLE m_stop = nullptr;
    HANDLE m_room = nullptr;  // the window took from a full queue
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_readSize{kLargestDatagram};
    int m_mostAsked = -1;  // the window's

    std::mutex m_lock;
    std::condition_variable m_arrived;  // for a caller that waits
    std::vector<Slot> m_slots;
    size_t m_first = 0;
    size_t m_count = 0;
    size_t m_bytes = 0;
    int m_waiters = 0;
    bool m_told = false;  // the window was woken, or will look by itself

    std::thread m_thread;
};

}  // namespace net
