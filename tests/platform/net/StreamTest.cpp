#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"

namespace {

using nettest::RawPeer;
using nettest::WaitUntil;

class AcceptingListener : public CSocket {
public:
    void OnAccept(int) override {
        ++acceptCalls;
        auto connection = std::make_unique<CSocket>();
        if (Accept(*connection)) accepted.push_back(std::move(connection));
    }
    int acceptCalls = 0;
    std::vector<std::unique_ptr<CSocket>> accepted;
};

TEST(NetStream, AcceptIsNotifiedAndKnowsThePeer) {
    AcceptingListener listener;
    ASSERT_TRUE(listener.Create(47030, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    EXPECT_STREQ(listener.GetRuntimeClass()->m_lpszClassName, "CSocket");
    RawPeer peer = RawPeer::ConnectedTo(47030);

    ASSERT_TRUE(WaitUntil([&] { return listener.accepted.size() == 1; }));
    nettest::Pump(50);
    EXPECT_EQ(listener.acceptCalls, 1);
    CString address = "none";
    UINT port = 0;
    ASSERT_TRUE(listener.accepted[0]->GetPeerName(address, port));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, peer.LocalPort());
    ASSERT_TRUE(listener.accepted[0]->GetSockName(address, port));
    EXPECT_EQ(port, 47030u);
}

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
    void OnReceive(int) override {
        char buffer[1024];
        const int n = Receive(buffer, sizeof buffer);
        if (n > 0) m_log.received.append(buffer, static_cast<size_t>(n));
    }
    void OnClose(int nErrorCode) override {
        ++m_log.closeCalls;
        m_log.closeCode = nErrorCode;
        m_log.receivedAtClose = m_log.received.size();
        Close();
        delete this;
    }

private:
    ConnectionLog& m_log;
};

TEST(NetStream, PeerEndIsNotifiedOnceAfterItsData) {
    struct Case {
        const char* name;
        size_t bytes;
        bool reset;
        int closeCode;
    };
    const Case cases[] = {
        {"orderly close", 200000, false, 0},
        {"reset", 0, true, WSAECONNRESET},
    };
    CSocket listener;
    ASSERT_TRUE(listener.Create(47031, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer = RawPeer::ConnectedTo(47031);
        ConnectionLog log;
        ASSERT_TRUE(listener.Accept(*new SelfDeletingConnection(log)));
        std::string data(c.bytes, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);

        std::thread peerSide([&] {
            peer.SendAll(data);
            c.reset ? peer.Reset() : peer.Close();
        });
        const bool closed = WaitUntil([&] { return log.closeCalls > 0; });
        peerSide.join();
        ASSERT_TRUE(closed);
        nettest::Pump(50);
        EXPECT_EQ(log.closeCalls, 1);
        EXPECT_EQ(log.closeCode, c.closeCode);
        EXPECT_EQ(log.receivedAtClose, data.size());
        EXPECT_TRUE(log.received == data);
    }
}

// A connection accepted from a raw peer, on a port of its own.
struct AcceptedConnection {
    explicit AcceptedConnection(UINT port) {
        EXPECT_TRUE(listener.Create(port, SOCK_STREAM));
        EXPECT_TRUE(listener.Listen(5));
        peer = std::make_unique<RawPeer>(RawPeer::ConnectedTo(static_cast<uint16_t>(port)));
        EXPECT_TRUE(listener.Accept(connection));
    }
    CSocket listener;
    CSocket connection;
    std::unique_ptr<RawPeer> peer;
};

TEST(NetStreamSend, GivesUpOnAPeerThatNeverReads) {
    AcceptedConnection accepted(47032);
    const std::string data(32 << 20, 'x');  // more than both kernel buffers hold
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(accepted.connection.Send(data.data(), static_cast<int>(data.size())), SOCKET_ERROR);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAETIMEDOUT);
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_LE(waited, std::chrono::milliseconds(3500));
}

TEST(NetStreamSend, ReadingPeerGetsEveryByte) {
    AcceptedConnection accepted(47033);
    std::string data(4 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
    std::string arrived;
    std::thread reader([&] { arrived = accepted.peer->ReceiveAll(data.size()); });
    EXPECT_EQ(accepted.connection.Send(data.data(), static_cast<int>(data.size())),
              static_cast<int>(data.size()));
    EXPECT_EQ(accepted.connection.Send(data.data(), 0), 0);
    reader.join();
    EXPECT_TRUE(arrived == data) << arrived.size() << " bytes arrived";
}

}  // namespace
