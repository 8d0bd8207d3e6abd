// Whether a socket's read notifications may go on, alike on both socket layers. A read
// handler that returns without reading pauses them until the owner's next read call; one
// run inside another handler of the socket (a modal loop) that has not read yet waits for
// that read; the end of a connection, once told, stops them for good.
#pragma once

namespace platform {

class ReadGate {
public:
    // A read call of the owner (Receive, ReceiveFrom, Accept): the notification is taken.
    void Consume() { m_consumed = true; }

    // Around a read handler: Enter gives what Leave puts back (the handler may be nested).
    bool EnterHandler() {
        const bool nested = m_inHandler;
        m_consumed = false;
        m_inHandler = true;
        return nested;
    }
    void LeaveHandler(bool nested) { m_inHandler = nested; }
    // The handler that last returned did not read.
    bool Unconsumed() const { return !m_consumed; }
    // A handler of the socket is on the stack and has not read yet.
    bool HandlerUnread() const { return m_inHandler && !m_consumed; }

    bool Paused() const { return m_paused; }
    void Pause() { m_paused = true; }
    void Resume() { m_paused = false; }

    // The end of the connection was told: nothing more is.
    bool Ended() const { return m_ended; }
    void End() { m_ended = true; }

private:
    bool m_consumed = true;
    bool m_inHandler = false;
    bool m_paused = false;
    bool m_ended = false;
};

}  // namespace platform
