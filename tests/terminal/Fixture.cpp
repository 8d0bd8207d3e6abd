// The peers speak the system's own sockets: POSIX sockets on Linux, Windows Sockets on
// Windows (whose header goes before every platform header there).
#ifdef _WIN32
#include "win32/Win32.h"
#include "terminal/Fixture.h"
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terminal/Fixture.h"
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace terminal_test {
namespace {

#ifdef _WIN32
using NativeSocket = WinSOCKET;
using SocketLength = int;
const int kNoSignal = 0;

NativeSocket Native(std::intptr_t fd) { return static_cast<NativeSocket>(fd); }
std::intptr_t Fd(NativeSocket s) {
    return s == static_cast<NativeSocket>(~0ull) ? -1 : static_cast<std::intptr_t>(s);
}
void CloseSocket(std::intptr_t fd) { ::closesocket(Native(fd)); }
int LastError() { return ::WSAGetLastError(); }
bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
std::string ErrorText(int error) { return "error " + std::to_string(error); }
void SetNonBlocking(std::intptr_t fd) {
    u_long on = 1;
    ::ioctlsocket(Native(fd), FIONBIO, &on);
}
#else
using NativeSocket = int;
using SocketLength = socklen_t;
const int kNoSignal = MSG_NOSIGNAL;

NativeSocket Native(std::intptr_t fd) { return static_cast<NativeSocket>(fd); }
std::intptr_t Fd(NativeSocket s) { return s; }
void CloseSocket(std::intptr_t fd) { ::close(Native(fd)); }
int LastError() { return errno; }
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
std::string ErrorText(int error) { return std::strerror(error); }
void SetNonBlocking(std::intptr_t fd) {
    ::fcntl(Native(fd), F_SETFL, ::fcntl(Native(fd), F_GETFL) | O_NONBLOCK);
}
#endif

std::intptr_t OpenSocket(int type) { return Fd(::socket(AF_INET, type, 0)); }

template <typename T>
void SetOption(std::intptr_t fd, int level, int name, const T& value) {
    ::setsockopt(Native(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

sockaddr_in Loopback(const char* address, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &sa.sin_addr);
    return sa;
}

int BoundPort(std::intptr_t fd) {
    sockaddr_in sa{};
    SocketLength len = sizeof sa;
    getsockname(Native(fd), reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

bool Bind(std::intptr_t fd, const sockaddr_in& sa) {
    return ::bind(Native(fd), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

// One read: its length, 0 at the end of the stream, -1 (with the error) otherwise.
long Read(std::intptr_t fd, char* buffer, size_t size, int* error) {
    const long n = ::recv(Native(fd), buffer, static_cast<int>(size), 0);
    *error = n < 0 ? LastError() : 0;
    return n;
}

}  // namespace

UdpPeer::UdpPeer(const char* address, int port) {
    m_fd = OpenSocket(SOCK_DGRAM);
    SetNonBlocking(m_fd);
    SetOption(m_fd, SOL_SOCKET, SO_RCVBUF, int{4 << 20});
    EXPECT_TRUE(Bind(m_fd, Loopback(address, port))) << ErrorText(LastError());
    m_port = BoundPort(m_fd);
}

UdpPeer::~UdpPeer() {
    if (m_fd >= 0) CloseSocket(m_fd);
}

void UdpPeer::SendTo(int port, const std::string& bytes, const char* address) const {
    sockaddr_in sa = Loopback(address, port);
    const long sent = ::sendto(Native(m_fd), bytes.data(), static_cast<int>(bytes.size()), 0,
                               reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    EXPECT_EQ(static_cast<long>(bytes.size()), sent) << ErrorText(LastError());
}

bool UdpPeer::Receive(std::string& bytes, int timeoutMs) const {
    static char buffer[65536];
    long n = -1;
    int error = 0;
    harness::WaitFor(
        [&] {
            n = Read(m_fd, buffer, sizeof buffer, &error);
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
    int error = 0;
    // Counts by reading; datagrams are then gone, which is what callers want to know.
    // A datagram longer than the byte is cut, which Windows reports as an error.
    while (Read(m_fd, &byte, 1, &error) >= 0 || error == 10040) ++count;  // WSAEMSGSIZE
    return count;
}

TcpPeer::~TcpPeer() { Close(); }

bool TcpPeer::Connect(int port, int localPort, int receiveBuffer) {
    Close();
    m_fd = OpenSocket(SOCK_STREAM);
    if (receiveBuffer > 0) SetOption(m_fd, SOL_SOCKET, SO_RCVBUF, receiveBuffer);
    if (localPort != 0) {
        SetOption(m_fd, SOL_SOCKET, SO_REUSEADDR, int{1});
        if (!Bind(m_fd, Loopback("127.0.0.1", localPort))) return false;
    }
    sockaddr_in sa = Loopback("127.0.0.1", port);
    if (::connect(Native(m_fd), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        CloseSocket(m_fd);
        m_fd = -1;
        return false;
    }
    m_localPort = BoundPort(m_fd);
    SetNonBlocking(m_fd);
    return true;
}

void TcpPeer::Send(const std::string& bytes) const {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = ::send(Native(m_fd), bytes.data() + sent,
                              static_cast<int>(bytes.size() - sent), kNoSignal);
        const int error = n < 0 ? LastError() : 0;
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && WouldBlock(error)) {
            harness::Pump(1);
        } else {
            ADD_FAILURE() << "send: " << ErrorText(error);
            return;
        }
    }
}

std::string TcpPeer::ReceiveFor(int timeoutMs) const {
    std::string bytes;
    static char buffer[65536];
    int error = 0;
    harness::WaitFor(
        [&] {
            long n;
            while ((n = Read(m_fd, buffer, sizeof buffer, &error)) > 0)
                bytes.append(buffer, static_cast<size_t>(n));
            return false;
        },
        timeoutMs);
    return bytes;
}

bool TcpPeer::WaitForClose(int timeoutMs) const {
    char buffer[4096];
    int error = 0;
    return harness::WaitFor(
        [&] {
            long n;
            while ((n = Read(m_fd, buffer, sizeof buffer, &error)) > 0) {
            }
            return n == 0 || (n < 0 && !WouldBlock(error));
        },
        timeoutMs);
}

void TcpPeer::Close() {
    if (m_fd >= 0) CloseSocket(m_fd);
    m_fd = -1;
}

void TcpPeer::Reset() {
    if (m_fd < 0) return;
    linger lin{};
    lin.l_onoff = 1;
    lin.l_linger = 0;
    SetOption(m_fd, SOL_SOCKET, SO_LINGER, lin);
    Close();
}

TcpListener::TcpListener(int port) {
    m_fd = OpenSocket(SOCK_STREAM);
    EXPECT_TRUE(Bind(m_fd, Loopback("0.0.0.0", port))) << ErrorText(LastError());
    EXPECT_EQ(0, ::listen(Native(m_fd), 5));
}

TcpListener::~TcpListener() { CloseSocket(m_fd); }

namespace {

bool UnderWine() {
#ifdef _WIN32
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace

bool AddressControlHoldsWhatIsTyped() { return !UnderWine(); }

bool EditBoxTakesLongLinesQuickly() { return !UnderWine(); }

bool DatagramBindIsToTheAddressAlone() {
    const int port = 7999;
    std::intptr_t bound = OpenSocket(SOCK_DGRAM);
    std::intptr_t sender = OpenSocket(SOCK_DGRAM);
    SetNonBlocking(bound);
    const bool ok = Bind(bound, Loopback("127.0.0.2", port));
    sockaddr_in to = Loopback("127.0.0.1", port);
    ::sendto(Native(sender), "?", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char byte;
    int error = 0;
    bool heard = false;
    harness::WaitFor([&] { return heard = Read(bound, &byte, 1, &error) >= 0; }, 200);
    CloseSocket(bound);
    CloseSocket(sender);
    return ok && !heard;
}

void SetSendBuffer(std::intptr_t socket, int bytes) {
    SetOption(socket, SOL_SOCKET, SO_SNDBUF, bytes);
}

// ---- files

namespace fs = std::filesystem;

std::string MakeTempDir() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path dir = fs::temp_directory_path() /
                             ("zarvio-save-" + std::to_string(harness::Stopwatch().ElapsedMs()) +
                              "-" + std::to_string(std::rand()));
        std::error_code error;
        if (fs::create_directory(dir, error)) return dir.u8string();
    }
    ADD_FAILURE() << "no temporary folder";
    return std::string();
}

void RemoveTree(const std::string& path) {
    std::error_code error;
    fs::remove_all(fs::u8path(path), error);
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(fs::u8path(path), error));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string BaseName(const std::string& path) { return fs::u8path(path).filename().u8string(); }

std::string PathIn(const std::string& dir, const std::string& name) {
    return (fs::u8path(dir) / fs::u8path(name)).u8string();
}

#ifdef _WIN32

// Held open by the test and shared with nobody.
UnopenableFile::UnopenableFile(const std::string& path) : m_path(path) {
    const std::wstring name = fs::u8path(path).wstring();
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, file) << ::GetLastError();
    m_held = reinterpret_cast<std::intptr_t>(file);
}

UnopenableFile::~UnopenableFile() {
    if (m_held != -1) ::CloseHandle(reinterpret_cast<HANDLE>(m_held));
}

const char* UnopenableFile::Reason() { return "haring violation"; }

namespace {
std::string PipeName() {
    return "\\\\.\\pipe\\zarvio-test-" + std::to_string(::GetCurrentProcessId());
}
}  // namespace

// The save dialog takes no pipe's name: it answers "Path does not exist" for \\.\pipe\.
bool NonRegularFile::CanBeChosen(Kind kind) { return kind == Device; }

NonRegularFile::NonRegularFile(const std::string& /*dir*/, Kind kind) {
    if (kind == Device) {
        m_path = "NUL";
        return;
    }
    m_path = PipeName();
    const std::wstring name = fs::u8path(m_path).wstring();
    HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                     PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, pipe) << ::GetLastError();
    m_reader = reinterpret_cast<std::intptr_t>(pipe);
    if (kind == PipeWithoutReader) ::ConnectNamedPipe(pipe, nullptr);  // listening, never read
}

NonRegularFile::~NonRegularFile() {
    if (m_reader != -1) ::CloseHandle(reinterpret_cast<HANDLE>(m_reader));
}

bool NonRegularFile::NothingWritten() {
    if (m_reader == -1) return true;
    HANDLE pipe = reinterpret_cast<HANDLE>(m_reader);
    WinDWORD available = 0;
    ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr);
    return available == 0;
}

#else

// A link to a place where no file can be made, not even by root.
UnopenableFile::UnopenableFile(const std::string& path) : m_path(path) {
    EXPECT_EQ(0, symlink("/proc/no-such-folder/log.txt", path.c_str())) << std::strerror(errno);
}

UnopenableFile::~UnopenableFile() { unlink(m_path.c_str()); }

const char* UnopenableFile::Reason() { return "No such file"; }

bool NonRegularFile::CanBeChosen(Kind /*kind*/) { return true; }

NonRegularFile::NonRegularFile(const std::string& dir, Kind kind) {
    if (kind == Device) {
        m_path = dir + "/device.txt";
        EXPECT_EQ(0, symlink("/dev/null", m_path.c_str()));
        return;
    }
    m_path = dir + "/pipe.txt";
    EXPECT_EQ(0, mkfifo(m_path.c_str(), 0600));
    if (kind == PipeWithReader) m_reader = open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
}

NonRegularFile::~NonRegularFile() {
    if (m_reader >= 0) close(static_cast<int>(m_reader));
    unlink(m_path.c_str());
}

bool NonRegularFile::NothingWritten() {
    if (m_reader < 0) return true;
    char byte;
    // Nothing was written, and no writer is left.
    return read(static_cast<int>(m_reader), &byte, 1) == 0;
}

#endif

// ---- the window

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

}  // namespace terminal_test
