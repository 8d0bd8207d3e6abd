// What the event being handled came from: the operator (anything the event loop delivers
// by itself), a window timer's tick or a socket's notification. The timer and the socket
// dispatcher mark their handlers; a modal loop started inside them is the operator's again.
#pragma once

#include <string>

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

// Whether a field whose text fails to read back is prompted for: always when the operator's
// own action read it; for a tick or a notification once for the same text, until the
// operator edits the field (Forget).
class FieldPrompt {
public:
    bool ShouldPrompt(const std::string& text);
    void Forget() { m_prompted = false; }

private:
    std::string m_text;
    bool m_prompted = false;
};

}  // namespace platform
