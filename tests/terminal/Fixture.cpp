#include "terminal/Fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cstring>

namespace terminal_test {
namespace {

sockaddr_in Loopback(const char* address, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &sa.sin_addr);
    return sa;
}

int BoundPort(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

}  // namespace

UdpPeer::UdpPeer(const char* address, int port) {
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int size = 4 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in sa = Loopback(address, port);
    EXPECT_EQ(0, bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa)) << std::strerror(errno);
    m_port = BoundPort(m_fd);
}

UdpPeer::~UdpPeer() {
    if (m_fd >= 0) close(m_fd);
}

void UdpPeer::SendTo(int port, const std::string& bytes, const char* address) const {
    sockaddr_in sa = Loopback(address, port);
    const ssize_t sent = sendto(m_fd, bytes.data(), bytes.size(), 0,
                                reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    EXPECT_EQ(static_cast<ssize_t>(bytes.size()), sent) << std::strerror(errno);
}

bool UdpPeer::Receive(std::string& bytes, int timeoutMs) const {
    char buffer[65536];
    ssize_t n = -1;
    harness::WaitFor(
        [&] {
            n = recv(m_fd, buffer, sizeof buffer, 0);
            return n >= 0;
        },
        timeoutMs);
    if (n < 0) return false;
    bytes.assign(buffer, static_cast<size_t>(n));
    return true;
}

int UdpPeer::Pending() const {
    int count = 0;
    char byte;
    // Counts by reading; datagrams are then gone, which is what callers want to know.
    while (recv(m_fd, &byte, 1, MSG_DONTWAIT) >= 0) ++count;
    return count;
}

TcpPeer::~TcpPeer() { Close(); }

bool TcpPeer::Connect(int port, int localPort, int receiveBuffer) {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (localPort != 0) {
        const int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local = Loopback("127.0.0.1", localPort);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    }
    sockaddr_in sa = Loopback("127.0.0.1", port);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    m_localPort = BoundPort(m_fd);
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    return true;
}

void TcpPeer::Send(const std::string& bytes) const {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            harness::Pump(1);
        } else {
            ADD_FAILURE() << "send: " << std::strerror(errno);
            return;
        }
    }
}

std::string TcpPeer::ReceiveFor(int timeoutMs) const {
    std::string bytes;
    char buffer[65536];
    harness::WaitFor(
        [&] {
            ssize_t n;
            while ((n = recv(m_fd, buffer, sizeof buffer, 0)) > 0)
                bytes.append(buffer, static_cast<size_t>(n));
            return false;
        },
        timeoutMs);
    return bytes;
}

bool TcpPeer::WaitForClose(int timeoutMs) const {
    char buffer[4096];
    return harness::WaitFor(
        [&] {
            ssize_t n;
            while ((n = recv(m_fd, buffer, sizeof buffer, 0)) > 0) {
            }
            return n == 0 || (n < 0 && errno != EAGAIN);
        },
        timeoutMs);
}

void TcpPeer::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

void TcpPeer::Reset() {
    if (m_fd < 0) return;
    linger lin{1, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
    Close();
}

TcpListener::TcpListener(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = Loopback("0.0.0.0", port);
    EXPECT_EQ(0, bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa)) << std::strerror(errno);
    EXPECT_EQ(0, listen(m_fd, 5));
}

TcpListener::~TcpListener() { close(m_fd); }

void TerminalTest::SetUp() {
    m_lookup.hostName = "zarvio-test";
    m_lookup.addresses = {"127.0.0.1"};
    platform::testing::CaptureTrace(true);
}

void TerminalTest::TearDown() {
    platform::testing::ResetHostLookup();
    platform::testing::CaptureTrace(false);
}

INT_PTR TerminalTest::RunTerminal(const std::function<void(CTerminalDlg& dlg)>& body) {
    platform::testing::SetHostLookup(m_lookup);
    CTerminalDlg dlg;
    return harness::RunModal(dlg, [&] { body(dlg); });
}

std::string TerminalTest::ReceiveText(CTerminalDlg& dlg) { return dlg.m_strReceive.Bytes(); }

bool TerminalTest::WaitForLog(CTerminalDlg& dlg, const std::string& want, int timeoutMs) {
    return harness::WaitFor([&] { return dlg.m_strReceive.Bytes() == want; }, timeoutMs);
}

std::string TerminalTest::WidgetText(CTerminalDlg& dlg, int id) {
    platform::testing::FlushScreen();
    QWidget* widget = harness::Control(dlg, id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) return box->toPlainText().toStdString();
    return {};
}

}  // namespace terminal_test
