// Stream connections that record what they saw.
#include "Connections.h"

#include <gtest/gtest.h>

#include "Peer.h"

namespace nettest {

void SelfDeletingConnection::OnReceive(int) {
    char buffer[1024];
    const int n = Receive(buffer, sizeof buffer);
    if (n > 0) m_log.received.append(buffer, static_cast<size_t>(n));
}

void SelfDeletingConnection::OnClose(int nErrorCode) {
    ++m_log.closeCalls;
    m_log.closeCode = nErrorCode;
    // Kept apart from the final text, to show that the data was read before the close was
    // reported.
    m_log.receivedAtClose = m_log.received.size();
    Close();
    // Must come last, as m_log is a member access too; the object has to be made with new.
    delete this;
}

namespace {

class CountingListener : public CSocket {
public:
    void OnAccept(int) override { ++acceptCalls; }
    int acceptCalls = 0;
};

}  // namespace

// The peer sends three bytes and leaves before Accept is called. The accepted connection must
// still get "bye" first and then one orderly close, with code 0. The log lives outside the
// connection, which has deleted itself by the time it is read.
void ExpectThePeerThatLeftIsHeard(UINT port) {
    CountingListener listener;
    ASSERT_TRUE(listener.Create(port, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    Peer peer = Peer::ConnectedTo(static_cast<uint16_t>(port));
    peer.SendAll("bye");
    peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return listener.acceptCalls == 1; }));
    Pump(100);  // the layer has it accepted ahead by now
    EXPECT_EQ(listener.acceptCalls, 1);

    ConnectionLog log;
    ASSERT_TRUE(listener.Accept(*new SelfDeletingConnection(log)));
    ASSERT_TRUE(WaitUntil([&] { return log.closeCalls > 0; }));
    EXPECT_EQ(log.received, "bye");
    EXPECT_EQ(log.receivedAtClose, 3u);
    EXPECT_EQ(log.closeCode, 0);
}

}  // namespace nettest
