// A listener takes its connections from the kernel while the window is busy, notifies them
// one at a time in arrival order, and when it closes, stops at once and closes those never
// taken.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Peer.h"
#include "SystemSockets.h"
#define PLATFORM_WINSOCK_QUALIFIED
#include "platform/Socket.h"
#include "net/Acceptor.h"

namespace {

using nettest::WaitUntil;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kPort = 47060;
constexpr int kClients = 40;  // far more than the backlog of 5 the listener asks for

// A client that connects without the event loop running; its connect gives up after
// 300 ms (a refused handshake is retried only after a second).
struct Client {
    int fd = -1;
    bool waited = false;
    int error = 0;
    uint16_t port = 0;
};

Client Connect(uint16_t port) {
    Client client;
    client.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{0, 300000};
    setsockopt(client.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const sockaddr_in server = nettest::Loopback(port);
    const Clock::time_point start = Clock::now();
    client.waited = connect(client.fd, reinterpret_cast<const sockaddr*>(&server),
                            sizeof server) != 0 ||
                    Clock::now() - start >= std::chrono::milliseconds(200);
    client.error = errno;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(client.fd, reinterpret_cast<sockaddr*>(&local), &length);
    client.port = ntohs(local.sin_port);
    return client;
}

// Paced, so that a machine busy with other tests does not stall the listener for a whole
// pause.
std::vector<Client> ConnectMany(int count, uint16_t port) {
    std::vector<Client> clients;
    for (int i = 0; i < count; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        clients.push_back(Connect(port));
    }
    return clients;
}

void CloseAll(std::vector<Client>& clients) {
    for (Client& client : clients) close(client.fd);
    clients.clear();
}

// True once the terminal's end of the connection is gone (an end or a reset).
bool EndedByServer(const Client& client) {
    pollfd entry{client.fd, POLLIN | POLLRDHUP, 0};
    if (poll(&entry, 1, 2000) <= 0) return false;
    char byte;
    return recv(client.fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Accepts each notified connection; optionally closes itself after the first.
class RecordingListener : public CAsyncSocket {
public:
    void OnAccept(int errorCode) override {
        ++notifications;
        EXPECT_EQ(errorCode, 0);
        auto connection = std::make_unique<CAsyncSocket>();
        sockaddr_in peer{};
        int length = sizeof peer;
        if (Accept(*connection, &peer, &length)) {
            peerPorts.push_back(ntohs(peer.sin_port));
            accepted.push_back(std::move(connection));
        }
        if (closeAfterFirst) Close();
    }
    bool closeAfterFirst = false;
    int notifications = 0;
    std::vector<uint16_t> peerPorts;
    std::vector<std::unique_ptr<CAsyncSocket>> accepted;
};

// Listens on kPort and takes one client; the client, for the test to close.
Client ListenAndTakeOne(RecordingListener& listener) {
    EXPECT_TRUE(listener.Create(kPort, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
    EXPECT_TRUE(listener.Listen(5));
    const Client client = Connect(kPort);
    EXPECT_TRUE(WaitUntil([&] { return listener.accepted.size() == 1; }));
    return client;
}

TEST(NetAccept, ClientsOfABusyWindowAreAllAcceptedAndNotifiedInTheirOrder) {
    RecordingListener listener;
    ASSERT_TRUE(listener.Create(kPort, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
    ASSERT_TRUE(listener.Listen(5));
    // The event loop does not run while they connect, as when the window is drawing.
    std::vector<Client> clients = ConnectMany(kClients, kPort);
    int waited = 0;
    for (const Client& client : clients) waited += client.waited ? 1 : 0;
    EXPECT_EQ(waited, 0);

    ASSERT_TRUE(WaitUntil([&] { return listener.accepted.size() >= kClients; }));
    nettest::Pump(30);
    EXPECT_EQ(listener.notifications, kClients);  // one each, none empty-handed
    ASSERT_EQ(listener.peerPorts.size(), static_cast<size_t>(kClients));
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listener.peerPorts[static_cast<size_t>(i)], clients[static_cast<size_t>(i)].port);
    }
    CloseAll(clients);
}

// As an operator's program runs: no thread of the layer asks for a real-time priority
// (these tests may run as root, where it would be granted).
TEST(NetAccept, TheAcceptThreadRunsAtTheDefaultPriority) {
    RecordingListener listener;
    const Client client = ListenAndTakeOne(listener);
    DIR* tasks = opendir("/proc/self/task");
    ASSERT_NE(tasks, nullptr);
    int threads = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        ++threads;
        EXPECT_EQ(sched_getscheduler(std::atoi(entry->d_name)), SCHED_OTHER) << entry->d_name;
    }
    closedir(tasks);
    EXPECT_GE(threads, 2);  // the window's and the listener's
    close(client.fd);
}

TEST(NetAccept, ClosingTheListenerIsPromptAndClosesConnectionsNeverTaken) {
    struct Case {
        int clients;         // connected before the close
        bool fromItsHandler; // closed in its first notification, else from outside
    };
    const Case cases[] = {{0, false}, {kClients, false}, {kClients, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clients << " clients, from the handler "
                                        << c.fromItsHandler);
        RecordingListener listener;
        listener.closeAfterFirst = c.fromItsHandler;
        ASSERT_TRUE(listener.Create(kPort, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
        ASSERT_TRUE(listener.Listen(5));
        std::vector<Client> clients = ConnectMany(c.clients, kPort);
        for (const Client& client : clients) EXPECT_FALSE(client.waited) << client.error;

        const Clock::time_point start = Clock::now();
        if (c.fromItsHandler) {
            ASSERT_TRUE(WaitUntil([&] { return listener.m_hSocket == INVALID_SOCKET; }));
            EXPECT_EQ(listener.notifications, 1);
        } else {
            listener.Close();
        }
        // Not held up by a thread waiting for the next connection.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
        nettest::Pump(20);
        const size_t taken = listener.accepted.size();
        for (size_t i = taken; i < clients.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(EndedByServer(clients[i]));
        }
        // The port is free again: the listener's socket is gone.
        CAsyncSocket again;
        EXPECT_TRUE(again.Create(kPort, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
        EXPECT_TRUE(again.Listen(5));
        CloseAll(clients);
    }
}

TEST(NetAccept, ACSocketAcceptWaitsForTheNextClient) {
    CSocket listener;
    ASSERT_TRUE(listener.Create(kPort, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    Client client;
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client = Connect(kPort);
    });
    CSocket connection;
    const BOOL accepted = listener.Accept(connection);  // the event loop does not run
    later.join();
    ASSERT_TRUE(accepted) << listener.GetLastError();
    CString address;
    UINT port = 0;
    ASSERT_TRUE(connection.GetPeerName(address, port));
    EXPECT_EQ(port, client.port);
    close(client.fd);
}

TEST(NetAccept, AcceptWithoutAListenIsRefused) {
    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create(kPort, SOCK_STREAM, FD_ACCEPT, "127.0.0.1"));
    CAsyncSocket connection;
    EXPECT_FALSE(socket.Accept(connection));
    EXPECT_EQ(socket.GetLastError(), WSAEINVAL);
}

// Accepts each notified connection, and then, busy as a window can be, connects two more
// clients to itself before it returns: soon more than the backlog of 5 it asked for wait,
// and none of them may wait for a handshake tried again.
class SelfConnectingAcceptor : public CSocket {
public:
    static constexpr int kClients = 50;
    void OnAccept(int) override {
        auto connection = std::make_unique<CSocket>();
        if (Accept(*connection)) accepted.push_back(std::move(connection));
        for (int i = 0; i < 2 && static_cast<int>(clients.size()) < kClients; ++i) ConnectOne();
    }
    void ConnectOne() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // On loopback the handshake completes within connect() unless the kernel's queue
        // was full and dropped the SYN, which is tried again only after a second: such a
        // connect runs into this limit. (Time spent waiting for a busy machine's core
        // does not.)
        const timeval limit{0, 300000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const sockaddr_in self = nettest::Loopback(47047);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0) ++waited;
        clients.emplace_back(fd);
    }
    ~SelfConnectingAcceptor() override {
        for (const int fd : clients) close(fd);
    }
    std::vector<std::unique_ptr<CSocket>> accepted;
    std::vector<int> clients;
    int waited = 0;
};

TEST(NetAccept, BackToBackConnectsAreAllAcceptedWithoutWaiting) {
    SelfConnectingAcceptor listener;
    ASSERT_TRUE(listener.Create(47047, SOCK_STREAM));
    ASSERT_TRUE(listener.Listen(5));
    listener.ConnectOne();
    const bool all = WaitUntil(
        [&] { return listener.accepted.size() == SelfConnectingAcceptor::kClients; }, 10000);
    EXPECT_TRUE(all) << listener.accepted.size() << " accepted";
    EXPECT_EQ(listener.waited, 0);
    CString address;
    UINT port = 0;
    ASSERT_TRUE(listener.accepted.back()->GetPeerName(address, port));
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(listener.clients.back(), reinterpret_cast<sockaddr*>(&local), &length);
    EXPECT_EQ(port, ntohs(local.sin_port));
}


// A raw listener on 127.0.0.1 with the kernel's queue given, for the acceptor alone.
int RawListener(uint16_t port, int backlog) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = nettest::Loopback(port);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    EXPECT_EQ(listen(fd, backlog), 0);
    return fd;
}

// Takes what the acceptor hands over now, one at a time as the owner does; the peers' ports.
std::vector<uint16_t> TakeHandedOver(net::Acceptor& acceptor) {
    net::ConnectionQueue queue;
    acceptor.HandOver(queue);
    std::vector<uint16_t> ports;
    while (!queue.Empty()) {
        const net::ConnectionQueue::Connection connection = queue.Take();
        acceptor.Taken();
        ports.push_back(ntohs(connection.peer.sin_port));
        close(connection.fd);
    }
    return ports;
}

TEST(NetAccept, PastItsBoundTheHandOverLeavesConnectionsInTheKernelUntilSomeAreTaken) {
    constexpr size_t kBound = 4;
    const int listenFd = RawListener(kPort, 64);
    std::unique_ptr<net::Acceptor> acceptor = net::Acceptor::Start(listenFd, kBound);
    ASSERT_TRUE(acceptor);
    std::vector<Client> clients = ConnectMany(10, kPort);
    for (const Client& client : clients) EXPECT_FALSE(client.waited) << client.error;

    std::vector<uint16_t> taken;
    for (const size_t expected : {kBound, kBound, size_t{2}}) {
        ASSERT_TRUE(acceptor->Wait(2000));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time to take more
        const std::vector<uint16_t> ports = TakeHandedOver(*acceptor);
        EXPECT_EQ(ports.size(), expected);
        taken.insert(taken.end(), ports.begin(), ports.end());
    }
    ASSERT_EQ(taken.size(), clients.size());
    for (size_t i = 0; i < clients.size(); ++i) EXPECT_EQ(taken[i], clients[i].port) << i;
    acceptor.reset();
    close(listenFd);
    CloseAll(clients);
}

TEST(NetAccept, AListenerTheKernelReportsBrokenIsNoLongerWatched) {
    const int listenFd = RawListener(kPort, 5);
    std::unique_ptr<net::Acceptor> acceptor = net::Acceptor::Start(listenFd);
    ASSERT_TRUE(acceptor);
    EXPECT_TRUE(acceptor->Watching());
    shutdown(listenFd, SHUT_RDWR);  // no longer listening: it reports a hang-up for good
    EXPECT_TRUE(WaitUntil([&] { return !acceptor->Watching(); }, 2000));
    net::ConnectionQueue queue;
    EXPECT_EQ(acceptor->HandOverOrAccept(queue), EINVAL);
    EXPECT_TRUE(queue.Empty());
    acceptor.reset();
    close(listenFd);
}

// Every descriptor of the process taken: a client that connects is still turned away (it
// sees its end at once), and the listener takes clients again once descriptors are free.
TEST(NetAccept, WithNoDescriptorLeftAClientIsTurnedAwayAndLaterOnesAreTaken) {
    RecordingListener listener;
    const Client early = ListenAndTakeOne(listener);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    // The client's own socket is made with one filler given back, and taken again after.
    close(fillers.back());
    fillers.pop_back();
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    const sockaddr_in server = nettest::Loopback(kPort);
    ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
    Client turnedAway;
    turnedAway.fd = client;
    EXPECT_TRUE(EndedByServer(turnedAway));
    for (const int fd : fillers) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    Client later = Connect(kPort);
    EXPECT_FALSE(later.waited) << later.error;
    EXPECT_TRUE(WaitUntil([&] { return listener.accepted.size() == 2; }));
    EXPECT_EQ(listener.peerPorts.back(), later.port);
    close(client);
    close(early.fd);
    close(later.fd);
}

}  // namespace
