// Stream connections that record what they saw, for the tests of both systems.
#pragma once

#include <string>

#include "platform/Socket.h"

namespace nettest {

// What a connection saw; kept outside it, as it deletes itself when closed.
struct ConnectionLog {
    std::string received;
    int closeCalls = 0;
    int closeCode = -1;
    size_t receivedAtClose = 0;
};

// Reads as the terminal's client socket does, and deletes itself in OnClose.
class SelfDeletingConnection : public CSocket {
public:
    explicit SelfDeletingConnection(ConnectionLog& log) : m_log(log) {}
    void OnReceive(int) override;
    void OnClose(int nErrorCode) override;

private:
    ConnectionLog& m_log;
};

// A peer that sent and left before the listener's owner took it is announced once, and
// the connection taken then gets its bytes and its end.
void ExpectThePeerThatLeftIsHeard(UINT port);

}  // namespace nettest
