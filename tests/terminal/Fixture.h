// The terminal window under test, and peers on loopback that talk to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZarvioDlg.h"
#include "platform/Testing.h"
#include "support/Harness.h"
#include "support/PlainSocket.h"

namespace terminal_test {

// Bytes from a string literal that may hold NULs and high bytes.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes.push_back(static_cast<char>(v));
    return bytes;
}

// A UDP peer bound to 127.0.0.1 on a port of its own.
class UdpPeer {
public:
    explicit UdpPeer(const char* address = "127.0.0.1", int port = 0);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    int Port() const { return m_port; }
    void SendTo(int port, const std::string& bytes, const char* address = "127.0.0.1") const;
    // One datagram, or false when none comes within timeoutMs (events are processed).
    bool Receive(std::string& bytes, int timeoutMs = 2000) const;
    int Pending() const;  // datagrams waiting, counted without reading them

private:
    support::PlainSocket m_socket{support::PlainSocket::Datagram};
    int m_port = 0;
};

// A TCP client of the terminal's listener.
class TcpPeer {
public:
    TcpPeer() = default;
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    // Connects to 127.0.0.1:port, from localPort if given; a receiveBuffer above 0 keeps
    // the window this client offers that small.
    bool Connect(int port, int localPort = 0, int receiveBuffer = 0);
    int LocalPort() const { return m_localPort; }
    void Send(const std::string& bytes) const;
    // What arrives within timeoutMs (events are processed meanwhile).
    std::string ReceiveFor(int timeoutMs) const;
    // True once the terminal has closed the connection (after any data it sent).
    bool WaitForClose(int timeoutMs = 2000) const;
    void Close();  // orderly
    void Reset();  // abortive: RST
    bool IsOpen() const { return m_socket.IsOpen(); }

private:
    support::PlainSocket m_socket;
    int m_localPort = 0;
};

// Another program's TCP listener on 127.0.0.1:port.
class TcpListener {
public:
    explicit TcpListener(int port);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

private:
    support::PlainSocket m_socket{support::PlainSocket::Stream};
};

// Whether a datagram socket bound to one loopback address receives only what is sent to
// that address. Wine binds such a socket to every address (and to the interface), so that
// it receives broadcasts: then one bound to 127.0.0.2 hears 127.0.0.1 too.
bool DatagramBindIsToTheAddressAlone();

// Whether the system's address control holds a dotted address as it is typed over the
// one it shows. Wine's does not (typed slowly, 127.100.200.9 became 10.10.20.9).
bool AddressControlHoldsWhatIsTyped();

// Whether the system's edit box takes a pasted line in time that grows with its length.
// Wine's does not: it lays a line out in time that grows with the line's square (65,507
// characters without a space take half a minute).
bool EditBoxTakesLongLinesQuickly();

// Keeps the kernel's send buffer of a socket of the terminal (a SOCKET) that small.
using support::SetSendBuffer;

// ---- files, paths in the system's form (UTF-8)

std::string MakeTempDir();  // a new, empty folder
void RemoveTree(const std::string& path);
bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path);
std::string BaseName(const std::string& path);
std::string PathIn(const std::string& dir, const std::string& name);

// A file at path that the terminal cannot open for writing while this lives, and the
// words of the system's reason that its message shows.
class UnopenableFile {
public:
    explicit UnopenableFile(const std::string& path);
    ~UnopenableFile();
    UnopenableFile(const UnopenableFile&) = delete;
    UnopenableFile& operator=(const UnopenableFile&) = delete;

    static const char* Reason();

private:
    std::string m_path;
    std::intptr_t m_held = -1;
};

// Paths in dir that name no regular file: a pipe (with a reader, or with none) and a
// device. Each is made when asked for and removed with the folder.
class NonRegularFile {
public:
    enum Kind { PipeWithReader, PipeWithoutReader, Device };
    NonRegularFile(const std::string& dir, Kind kind);
    ~NonRegularFile();
    NonRegularFile(const NonRegularFile&) = delete;
    NonRegularFile& operator=(const NonRegularFile&) = delete;

    // Whether the system's save dialog can name such a file at all.
    static bool CanBeChosen(Kind kind);
    const std::string& Path() const { return m_path; }
    // Nothing was written to it while it lived (a reader finds no byte and no writer).
    bool NothingWritten();

private:
    std::string m_path;
    std::intptr_t m_reader = -1;
};

// ---- the window

// What a number field that does not parse prompts.
inline constexpr char kNumberPrompt[] = "请键入一个整数。";
// Accepts every message box from now on and keeps its text.
void AcceptAllPrompts(std::vector<std::string>* texts);

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the terminal window modally; body runs once it is up.
    INT_PTR RunTerminal(const std::function<void(CTerminalDlg& dlg)>& body);

    // What the receive box holds (the state and the box agree after every refresh).
    static std::string ReceiveText(CTerminalDlg& dlg);
    // Waits until the receive log holds want, or times out.
    static bool WaitForLog(CTerminalDlg& dlg, const std::string& want, int timeoutMs = 3000);
    static std::string WidgetText(CTerminalDlg& dlg, int id) {  // as the screen shows it
        return harness::ShownText(dlg, id);
    }

    platform::testing::HostLookup m_lookup;  // set before RunTerminal to change it
};

}  // namespace terminal_test
