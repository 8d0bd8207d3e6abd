// What the socket layer takes from the system ahead of the caller. Under Wine every socket
// call is a round trip to its server, and a notification more than one: a datagram
// socket's reader thread drains the socket into the queue it shares with the window's
// thread (DatagramQueue.h), and the window hears of what waits with one message per batch.
// Each read call of the caller is then served from here, exactly as the system would have
// served it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "SocketLayer.h"
#include "core/socket/DatagramQueue.h"

namespace net {

class DatagramReader {
public:
    // Reads the socket from a thread of its own; wake runs on that thread when the window is
    // to be told: a batch of datagrams waits, or the last of a burst.
    DatagramReader(WinSOCKET handle, std::function<void()> wake);
    ~DatagramReader();  // stops the thread; what nobody took goes with the socket
    DatagramReader(const DatagramReader&) = delete;
    DatagramReader& operator=(const DatagramReader&) = delete;

    // False if the thread, its memory or its events could not be had: the socket is then
    // read as before, on the window's thread.
    bool Running() const { return m_thread.joinable(); }
    // The window looks at the queue now: what it took so far makes room for the reader.
    void Looking() { m_queue.GiveBack(); }
    // True if a datagram waits for the window. If none does, the next one is told.
    bool Waiting() { return m_queue.Waiting(); }
    // The oldest datagram, as ReadDatagram gives it: its size, or SOCKET_ERROR
    // (WSAEWOULDBLOCK if none waits; WSAEMSGSIZE, the datagram gone, if it does not fit).
    // A peek leaves it in the queue.
    //
    // Under Wine a read costs more the larger its buffer: once the owner has asked, the
    // reader reads no more than the most it ever asked for, and a datagram longer than that
    // is too long for it, as it would have been for that call. Until then the reader has
    // room for any datagram.
    int Take(void* buffer, int length, bool peek, sockaddr_in* from);
    // Waits at most timeoutMs for a datagram; true if one waits.
    bool WaitForDatagram(int timeoutMs) { return m_queue.WaitForDatagram(timeoutMs); }

private:
    static constexpr size_t kBatch = 64;  // as many as the window takes at a time

    void Run();
    // Queues the datagram, waiting while there is no room; false if the reader is stopped.
    bool Queue(const char* bytes, unsigned size, const platform::DatagramSender& from);
    // Wakes the window if it is to be told and at least that many datagrams wait.
    void TellWindow(size_t atLeast);

    const WinSOCKET m_handle;
    const std::function<void()> m_wake;
    HANDLE m_readable = nullptr;  // the system's FD_READ
    HANDLE m_stop = nullptr;
    HANDLE m_room = nullptr;  // the window gave back room the reader waits for
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_readSize{kLargestDatagram};
    int m_mostAsked = -1;  // the window's
    platform::DatagramQueue m_queue;
    std::thread m_thread;
};

}  // namespace net
