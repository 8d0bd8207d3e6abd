// The socket layer's message-only window: message numbers, the table of sockets, the
// yield to the window's other messages.
#include "EventHub.h"

#include <chrono>
#include <unordered_map>

#include "PlatformSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Posted messages come before input, painting and timers: after a frame of socket work
// with those waiting, reading waits for them (a timer comes after all of them).
constexpr auto kFrameTime = std::chrono::milliseconds(16);
constexpr UINT kYieldTimeMs = 1;  // the system makes it its shortest timer

// The socket messages. A socket is found by its handle; the message number, handed out
// in turn, tells it from an earlier socket that had the same handle, so that a message the
// system still holds for a closed socket never reaches the next one. Sockets share the
// numbers: any number of them is served.
constexpr UINT kFirstMessage = 0x8000 + 0x100;  // WM_APP + 256
constexpr UINT kLastMessage = 0xBFFF;

std::unordered_map<WinSOCKET, PlatformSocket*> g_sockets;
UINT g_nextMessage = kFirstMessage;
WinHWND g_window = nullptr;
Clock::time_point g_othersServed = Clock::now();  // the window's other messages had a turn

UINT NextMessage() {
    const UINT message = g_nextMessage;
    g_nextMessage = message == kLastMessage ? kFirstMessage : message + 1;
    return message;
}

PlatformSocket* Find(WinSOCKET handle) {
    const auto found = g_sockets.find(handle);
    return found == g_sockets.end() ? nullptr : found->second;
}

bool OthersWaiting() {
    return HIWORD(::GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER)) != 0;
}

void OnSocketMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    PlatformSocket* socket = Find(static_cast<WinSOCKET>(wParam));
    if (socket == nullptr || socket->message != message) return;
    net::DeliverEvent(*socket, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
}

// The yield timers are named by the socket's handle.
void OnYieldOver(WPARAM timer) {
    ::KillTimer(g_window, timer);
    PlatformSocket* socket = Find(static_cast<WinSOCKET>(timer));
    if (socket == nullptr || !socket->EndReadDeferral()) return;
    g_othersServed = Clock::now();
    net::DeliverReads(*socket);
}

LRESULT CALLBACK SocketWindowProc(WinHWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= kFirstMessage && message <= kLastMessage) {
        OnSocketMessage(message, wParam, lParam);
        return 0;
    }
    if (message == WM_TIMER) {
        OnYieldOver(wParam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

namespace net {

WinHWND SocketWindow() {
    if (g_window != nullptr) return g_window;
    static const wchar_t kClassName[] = L"ZarvioSocketWindow";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SocketWindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassW(&windowClass);
    const auto messageOnly = reinterpret_cast<WinHWND>(static_cast<intptr_t>(-3));  // HWND_MESSAGE
    g_window = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, messageOnly, nullptr,
                                 windowClass.hInstance, nullptr);
    return g_window;
}

UINT RegisterSocket(PlatformSocket& socket) {
    if (SocketWindow() == nullptr) return 0;
    g_sockets[socket.handle] = &socket;
    return NextMessage();
}

void UnregisterSocket(PlatformSocket& socket) {
    g_sockets.erase(socket.handle);
    if (socket.ReadDeferred()) ::KillTimer(g_window, static_cast<UINT_PTR>(socket.handle));
    ::WSAAsyncSelect(socket.handle, g_window, 0, 0);
}

PlatformSocket* FindSocket(WinSOCKET handle, uint64_t serial) {
    PlatformSocket* socket = Find(handle);
    return socket != nullptr && socket->serial == serial ? socket : nullptr;
}

// The queue is looked at once a frame at most: under Wine each look is a call to its server.
bool ShouldYield() {
    const Clock::time_point now = Clock::now();
    if (now - g_othersServed < kFrameTime) return false;
    if (OthersWaiting()) return true;
    g_othersServed = now;
    return false;
}

void YieldReading(PlatformSocket& socket) {
    socket.DeferRead();
    ::SetTimer(g_window, static_cast<UINT_PTR>(socket.handle), kYieldTimeMs, nullptr);
}

}  // namespace net
