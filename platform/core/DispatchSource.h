// What the event being handled came from: the operator (anything the event loop delivers
// by itself), a window timer's tick or a socket's notification. The timer and the socket
// dispatcher mark their handlers; a modal loop started inside them is the operator's again.
#pragma once

namespace platform {

enum class DispatchSource { Operator, Timer, Socket };

DispatchSource CurrentDispatchSource();

// Marks the handlers run while it lives as coming from source.
class DispatchScope {
public:
    explicit DispatchScope(DispatchSource source);
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    DispatchSource m_previous;
};

}  // namespace platform
