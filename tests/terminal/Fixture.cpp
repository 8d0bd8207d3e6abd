// The peers speak the system's own sockets (support/PlainSocket.h). On Windows the
// system's header goes before every platform header.
#ifdef _WIN32
#include "win32/Win32.h"
#include "terminal/Fixture.h"
#else
#include <fcntl.h>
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

using support::PlainSocket;

UdpPeer::UdpPeer(const char* address, int port) {
    m_socket.SetNonBlocking();
    m_socket.SetReceiveBuffer(4 << 20);
    EXPECT_TRUE(m_socket.Bind(address, port)) << PlainSocket::ErrorText(PlainSocket::LastError());
    m_port = m_socket.LocalPort();
}

UdpPeer::~UdpPeer() = default;

void UdpPeer::SendTo(int port, const std::string& bytes, const char* address) const {
    const long sent = m_socket.SendTo(bytes.data(), bytes.size(), address, port);
    EXPECT_EQ(static_cast<long>(bytes.size()), sent)
        << PlainSocket::ErrorText(PlainSocket::LastError());
}

bool UdpPeer::Receive(std::string& bytes, int timeoutMs) const {
    static char buffer[65536];
    long n = -1;
    harness::WaitFor(
        [&] {
            n = m_socket.Receive(buffer, sizeof buffer);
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
    // A datagram longer than the byte is cut, which Windows reports as an error.
    while (m_socket.Receive(&byte, 1) >= 0 || PlainSocket::LastError() == 10040)  // WSAEMSGSIZE
        ++count;
    return count;
}

TcpPeer::~TcpPeer() { Close(); }

bool TcpPeer::Connect(int port, int localPort, int receiveBuffer) {
    m_socket = PlainSocket(PlainSocket::Stream);
    if (receiveBuffer > 0) m_socket.SetReceiveBuffer(receiveBuffer);
    if (localPort != 0) {
        m_socket.ReuseAddress();
        if (!m_socket.Bind("127.0.0.1", localPort)) return false;
    }
    if (!m_socket.Connect("127.0.0.1", port)) {
        m_socket.Close();
        return false;
    }
    m_localPort = m_socket.LocalPort();
    m_socket.SetNonBlocking();
    return true;
}

void TcpPeer::Send(const std::string& bytes) const {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const long n = m_socket.Send(bytes.data() + sent, bytes.size() - sent);
        const int error = n < 0 ? PlainSocket::LastError() : 0;
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && PlainSocket::WouldBlock(error)) {
            harness::Pump(1);
        } else {
            ADD_FAILURE() << "send: " << PlainSocket::ErrorText(error);
            return;
        }
    }
}

std::string TcpPeer::ReceiveFor(int timeoutMs) const {
    std::string bytes;
    static char buffer[65536];
    harness::WaitFor(
        [&] {
            long n;
            while ((n = m_socket.Receive(buffer, sizeof buffer)) > 0)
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
            long n;
            while ((n = m_socket.Receive(buffer, sizeof buffer)) > 0) {
            }
            return n == 0 || (n < 0 && !PlainSocket::WouldBlock(PlainSocket::LastError()));
        },
        timeoutMs);
}

void TcpPeer::Close() { m_socket.Close(); }

void TcpPeer::Reset() { m_socket.Reset(); }

TcpListener::TcpListener(int port) {
    EXPECT_TRUE(m_socket.Bind("0.0.0.0", port)) << PlainSocket::ErrorText(PlainSocket::LastError());
    EXPECT_TRUE(m_socket.Listen(5));
}

TcpListener::~TcpListener() = default;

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
    PlainSocket bound(PlainSocket::Datagram);
    PlainSocket sender(PlainSocket::Datagram);
    bound.SetNonBlocking();
    const bool ok = bound.Bind("127.0.0.2", port);
    sender.SendTo("?", 1, "127.0.0.1", port);
    char byte;
    bool heard = false;
    harness::WaitFor([&] { return heard = bound.Receive(&byte, 1) >= 0; }, 200);
    return ok && !heard;
}

// ---- files

namespace fs = std::filesystem;

std::string MakeTempDir() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path dir = fs::temp_directory_path() /
                             ("zarvio-save-" + std::to_string(harness::Stopwatch().ElapsedMs()) +
                              "-" + std::to_string(std::rand()));
        std::error_code error;
        // False also when the folder already exists, so a name clash leads to another attempt and
        // never to sharing a folder. The error code keeps failures from throwing.
        if (fs::create_directory(dir, error)) return dir.u8string();
    }
    ADD_FAILURE() << "no temporary folder";
    return std::string();
}

void RemoveTree(const std::string& path) {
    std::error_code error;
    fs::remove_all(fs::u8path(path), error);
}

// Looks at a link itself, not its target, so a link that leads nowhere still counts as existing.
bool FileExists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(fs::u8path(path), error));
}

// Binary mode keeps line endings exactly as written. A file that cannot be opened gives an empty
// string, just as an empty file does.
std::string ReadFile(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string BaseName(const std::string& path) { return fs::u8path(path).filename().u8string(); }

// Both parts and the result are UTF-8; u8path keeps Windows from reading them in its own code
// page. An absolute name replaces the folder.
std::string PathIn(const std::string& dir, const std::string& name) {
    return (fs::u8path(dir) / fs::u8path(name)).u8string();
}

#ifdef _WIN32

// Held open by the test and shared with nobody.
UnopenableFile::UnopenableFile(const std::string& path) : m_path(path) {
    const std::wstring name = fs::u8path(path).wstring();
    // Share mode 0 makes every other attempt to open the file fail while this handle is open. The
    // file itself exists, and an older one of that name is emptied.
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
// The process number keeps test processes that run at once from meeting on the same pipe.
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

// Only a pipe can be asked; for the device the answer is simply true. Peeking leaves the bytes in
// the pipe, and if it fails, the count stays 0 and the answer is true as well.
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

// The start of the system's text for the error that opening through the link gives.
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
    // Non-blocking, because opening a pipe for reading would otherwise wait until someone opens it
    // for writing. For the kind without a reader nothing is opened, so a writer finds no one at
    // the other end.
    if (kind == PipeWithReader) m_reader = open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
}

NonRegularFile::~NonRegularFile() {
    if (m_reader >= 0) close(static_cast<int>(m_reader));
    unlink(m_path.c_str());
}

// Reading gives 0 only if the pipe is empty and closed by its writers. A waiting byte gives 1, and
// an empty pipe that a writer still holds open gives -1; both make this false. A waiting byte is
// consumed by the check.
bool NonRegularFile::NothingWritten() {
    if (m_reader < 0) return true;
    char byte;
    // Nothing was written, and no writer is left.
    return read(static_cast<int>(m_reader), &byte, 1) == 0;
}

#endif

// ---- the window

void AcceptAllPrompts(std::vector<std::string>* texts) {
    harness::WhenModalAppears([texts](harness::Modal box) {
        texts->push_back(harness::MessageBoxText(box));
        harness::Accept(box);
        AcceptAllPrompts(texts);
    });
}

void TerminalTest::SetUp() {
    // Only prepared here. RunTerminal installs it, so a test can change the name or the addresses
    // before it opens the window.
    m_lookup.hostName = "zarvio-test";
    m_lookup.addresses = {"127.0.0.1"};
    platform::testing::CaptureTrace(true);
}

void TerminalTest::TearDown() {
    platform::testing::ResetHostLookup();
    platform::testing::CaptureTrace(false);
}

INT_PTR TerminalTest::RunTerminal(const std::function<void(CTerminalDlg& dlg)>& body) {
    // Installed before the dialog is constructed, so that any lookup it makes gets the prepared
    // answer. The dialog lives only for this call, so the body must not keep its reference.
    platform::testing::SetHostLookup(m_lookup);
    CTerminalDlg dlg;
    return harness::RunModal(dlg, [&] { body(dlg); });
}

std::string TerminalTest::ReceiveText(CTerminalDlg& dlg) { return dlg.m_strReceive.Bytes(); }

// The whole log must equal the wanted text. Anything extra before or after it keeps the wait going
// until the timeout, which gives false.
bool TerminalTest::WaitForLog(CTerminalDlg& dlg, const std::string& want, int timeoutMs) {
    return harness::WaitFor([&] { return dlg.m_strReceive.Bytes() == want; }, timeoutMs);
}

}  // namespace terminal_test
