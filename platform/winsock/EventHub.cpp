// The socket layer's message-only window: message numbers, the table of sockets, the
// yield to the window's other messages.
#include "EventHub.h"

#include "PlatformSocket.h"

namespace net {
namespace {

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

EventHub* g_hub = nullptr;

bool OthersWaiting() {
    return HIWORD(::GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER)) != 0;
}

}  // namespace

EventHub* EventHub::Instance() {
    if (g_hub != nullptr) return g_hub;
    static const wchar_t kClassName[] = L"ZarvioSocketWindow";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassW(&windowClass);
    const auto messageOnly = reinterpret_cast<WinHWND>(static_cast<intptr_t>(-3));  // HWND_MESSAGE
    const WinHWND window = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, messageOnly,
                                             nullptr, windowClass.hInstance, nullptr);
    if (window != nullptr) g_hub = new EventHub(window);  // lives as long as the process
    return g_hub;
}

EventHub::EventHub(WinHWND window) : m_window(window), m_nextMessage(kFirstMessage) {}

UINT EventHub::NextMessage() {
    const UINT message = m_nextMessage;
    m_nextMessage = message == kLastMessage ? kFirstMessage : message + 1;
    return message;
}

UINT EventHub::Register(PlatformSocket& socket) {
    m_sockets[socket.handle] = &socket;
    return NextMessage();
}

void EventHub::Watch(PlatformSocket& socket, long events) {
    ::WSAAsyncSelect(socket.handle, m_window, events != 0 ? socket.message : 0, events);
}

void EventHub::Later(PlatformSocket& socket) {
    const int event = socket.Role() == SocketRole::Listener ? FD_ACCEPT : FD_READ;
    ::PostMessageW(m_window, socket.message, static_cast<WPARAM>(socket.handle),
                   WSAMAKESELECTREPLY(event, 0));
}

void EventHub::Forget(PlatformSocket& socket) {
    m_sockets.erase(socket.handle);
    if (socket.ReadDeferred()) ::KillTimer(m_window, static_cast<UINT_PTR>(socket.handle));
    Watch(socket, 0);
}

PlatformSocket* EventHub::Find(WinSOCKET handle) const {
    const auto found = m_sockets.find(handle);
    return found == m_sockets.end() ? nullptr : found->second;
}

PlatformSocket* EventHub::Find(WinSOCKET handle, uint64_t serial) const {
    PlatformSocket* socket = Find(handle);
    return socket != nullptr && socket->serial == serial ? socket : nullptr;
}

// The queue is looked at once a frame at most: under Wine each look is a call to its server.
bool EventHub::ShouldYield() {
    const Clock::time_point now = Clock::now();
    if (now - m_othersServed < kFrameTime) return false;
    if (OthersWaiting()) return true;
    m_othersServed = now;
    return false;
}

// The yield timers are named by the socket's handle.
void EventHub::YieldReading(PlatformSocket& socket) {
    socket.DeferRead();
    ::SetTimer(m_window, static_cast<UINT_PTR>(socket.handle), kYieldTimeMs, nullptr);
}

void EventHub::OnYieldOver(WPARAM timer) {
    ::KillTimer(m_window, timer);
    PlatformSocket* socket = Find(static_cast<WinSOCKET>(timer));
    if (socket == nullptr || !socket->EndReadDeferral()) return;
    m_othersServed = Clock::now();
    DeliverReads(*socket);
}

void EventHub::OnSocketMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    PlatformSocket* socket = Find(static_cast<WinSOCKET>(wParam));
    if (socket == nullptr || socket->message != message) return;
    DeliverEvent(*socket, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
}

LRESULT CALLBACK EventHub::WindowProc(WinHWND window, UINT message, WPARAM wParam,
                                      LPARAM lParam) {
    if (g_hub != nullptr && message >= kFirstMessage && message <= kLastMessage) {
        g_hub->OnSocketMessage(message, wParam, lParam);
        return 0;
    }
    if (g_hub != nullptr && message == WM_TIMER) {
        g_hub->OnYieldOver(wParam);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace net
