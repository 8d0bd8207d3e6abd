// The events of every socket as messages to one message-only window of the socket layer's
// own (WSAAsyncSelect): a socket is found by its handle and the message number it was
// given. All on the thread that uses the sockets.
#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>

#include "SocketLayer.h"

struct PlatformSocket;

namespace net {

class EventHub {
public:
    // The process's hub, made on first use; nullptr if its window cannot be made.
    static EventHub* Instance();
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // The window the socket's messages go to, also from another thread.
    WinHWND Window() const { return m_window; }
    // Enters the socket under a message number of its own.
    UINT Register(PlatformSocket& socket);
    // What the system tells of the socket from now on: these events (0 for none).
    void Watch(PlatformSocket& socket, long events);
    // The socket has something of its own to deliver: its read message comes soon, whether
    // the system has news or not.
    void Later(PlatformSocket& socket);
    // No more of its messages come through, nor its yield timer.
    void Forget(PlatformSocket& socket);
    // The same socket, if it still exists after a handler ran.
    PlatformSocket* Find(WinSOCKET handle, uint64_t serial) const;

    // True when reading should wait for the window's other messages first; YieldReading then
    // brings the socket's reads back after them.
    bool ShouldYield();
    void YieldReading(PlatformSocket& socket);

private:
    using Clock = std::chrono::steady_clock;

    explicit EventHub(WinHWND window);
    static LRESULT CALLBACK WindowProc(WinHWND window, UINT message, WPARAM wParam, LPARAM lParam);
    UINT NextMessage();
    PlatformSocket* Find(WinSOCKET handle) const;
    void OnSocketMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnYieldOver(WPARAM timer);

    const WinHWND m_window;
    std::unordered_map<WinSOCKET, PlatformSocket*> m_sockets;
    UINT m_nextMessage;  // handed out in turn
    Clock::time_point m_othersServed = Clock::now();  // the window's other messages had a turn
};

}  // namespace net
