// The terminal under mixed traffic for SOAK_SECONDS (600 unless set): UDP bursts at full
// speed, 2,000 TCP clients coming and going (half of them with a reset), sends from the
// terminal to reading, slow and stalled clients, mode switches, "清空", "保存" and
// auto-send every 10 ms. Not a test of the suite: `make soak` runs it (sanitizer build).
// At the end: every byte sent to a reading client arrived in order, the client list is
// the clients still connected, and the memory is back near its level after a minute.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <malloc.h>

#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "support/PlainSocket.h"
#include "support/QtHarness.h"
#include "terminal/Fixture.h"

// Freed memory goes back to use, and to the system, soon: the resident size then tells
// what the process keeps.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16:allocator_release_to_os_interval_ms=1000";
}

namespace terminal_test {
namespace {

using Clock = std::chrono::steady_clock;

const int kLocalPort = 7905;
const int kChurnClients = 2000;
const int kIdleClients = 6;
const int kMaxOpenChurn = 48;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double RssMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// What the heap holds in use, apart from what the allocator keeps for later.
double HeapMiB() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1 << 20);
#else
    return static_cast<double>(mallinfo2().uordblks) / (1 << 20);
#endif
}

const char kTerminalAddress[] = "127.0.0.1";

// A blocking connect that gives up after two seconds; the socket is then non-blocking.
// receiveBuffer: the kernel's buffer for what arrives (0: its default).
int ConnectToTerminal(int receiveBuffer = 0) {
    support::PlainSocket client(support::PlainSocket::Stream);
    if (receiveBuffer > 0) client.SetReceiveBuffer(receiveBuffer);
    client.SetSendTimeout(2000);
    if (!client.Connect(kTerminalAddress, kLocalPort)) return -1;
    client.SetNonBlocking();
    return static_cast<int>(client.Release());
}

void Reset(int fd) {
    linger lin{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
    close(fd);
}

// Reads what is there; false once the peer has closed or reset.
bool Drain(int fd, std::string* into = nullptr, size_t limit = SIZE_MAX) {
    char buffer[65536];
    while (limit > 0) {
        const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, limit), 0);
        if (n > 0) {
            if (into) into->append(buffer, static_cast<size_t>(n));
            limit -= static_cast<size_t>(n);
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

// ---------------------------------------------------------------- messages

// tag, number, length, then a payload that only this message has: "m12:5:mtahb;"
std::string Message(char tag, int number, int length) {
    std::string text = tag + std::to_string(number) + ':' + std::to_string(length) + ':';
    for (int j = 0; j < length; ++j) text += static_cast<char>('a' + (number * 7 + j) % 26);
    return text + ';';
}

// What a client must receive: exact bytes, or a run of auto-send messages whose numbers
// lie in first..last and never go down.
struct Segment {
    std::string exact;
    bool autoRun = false;
    int first = 0;
    int last = 0;
};

// Empty if received is the segments in order; else what differs. With skipped, exact
// segments may be missing as a whole (sends refused whole); skipped counts them.
std::string Compare(const std::string& received, const std::vector<Segment>& segments,
                    int* skipped = nullptr) {
    auto matches = [&](size_t pos, const Segment& s) {
        return !s.autoRun && received.compare(pos, s.exact.size(), s.exact) == 0;
    };
    size_t pos = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        if (!s.autoRun) {
            if (matches(pos, s)) {
                pos += s.exact.size();
                continue;
            }
            if (skipped && pos == received.size()) {
                ++*skipped;
                continue;
            }
            size_t next = k + 1;
            while (skipped && next < segments.size() && !matches(pos, segments[next])) ++next;
            if (skipped && next < segments.size()) {
                *skipped += static_cast<int>(next - k);
                k = next - 1;
                continue;
            }
            const size_t have = received.size() - pos;
            if (have < s.exact.size() && received.compare(pos, have, s.exact, 0, have) == 0)
                return "got " + std::to_string(received.size()) + " bytes, want " +
                       std::to_string(pos + s.exact.size()) + " or more";
            return "a message cut or changed at offset " + std::to_string(pos);
        }
        int previous = s.first;
        while (pos < received.size() && received[pos] == 'a') {
            const size_t colon = received.find(':', pos);
            const size_t colon2 = colon == std::string::npos ? colon : received.find(':', colon + 1);
            if (colon2 == std::string::npos) return "a cut auto-send message at " + std::to_string(pos);
            const int number = std::atoi(received.c_str() + pos + 1);
            const int length = std::atoi(received.c_str() + colon + 1);
            const std::string want = Message('a', number, length);
            if (received.compare(pos, want.size(), want) != 0)
                return "a broken auto-send message at " + std::to_string(pos);
            if (number < previous || number > s.last)
                return "auto-send message " + std::to_string(number) + " out of order";
            previous = number;
            pos += want.size();
        }
    }
    if (pos != received.size())
        return std::to_string(received.size() - pos) + " bytes more than sent, at " +
               std::to_string(pos);
    return {};
}

// ---------------------------------------------------------------- peers

// Bursts of datagrams of 1 to 1,024 bytes, each burst 100 ms as fast as the socket takes
// them, then 100 ms of rest; what the terminal sends back is read and counted.
class UdpFlood {
public:
    UdpFlood() : m_thread([this] { Run(); }) {}
    ~UdpFlood() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    long Sent() const { return m_sent; }
    long Received() const { return m_received; }

private:
    void Run() {
        support::PlainSocket flood(support::PlainSocket::Datagram);
        flood.SetNonBlocking();
        std::mt19937 random(1);
        char datagram[1024];
        for (char& c : datagram) c = static_cast<char>(random());
        char buffer[65536];
        const Clock::time_point start = Clock::now();
        while (!m_stop) {
            if (static_cast<long>(Seconds(start) * 10) % 2 == 1) {
                while (flood.Receive(buffer, sizeof buffer) > 0) ++m_received;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (int i = 0; i < 64; ++i) {
                const size_t size = 1 + random() % sizeof datagram;
                if (flood.SendTo(datagram, size, kTerminalAddress, kLocalPort) > 0)
                    ++m_sent;
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            while (flood.Receive(buffer, sizeof buffer) > 0) ++m_received;
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<long> m_sent{0};
    std::atomic<long> m_received{0};
    std::thread m_thread;
};

// kChurnClients clients spread over the given time: each connects (without waiting for
// it: the listener's backlog is short), may send, reads what comes, and leaves after a
// short while, every second one with a reset. It starts once the terminal listens. A
// connect that fails is tried again a little later, as a client program does: a click on
// "TCP" closes the terminal's listener before it opens the next, and a client that comes
// just then is refused.
class Churn {
public:
    explicit Churn(double seconds) : m_seconds(seconds), m_thread([this] { Run(); }) {}
    ~Churn() { Stop(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    int Connected() const { return m_connected; }
    int Resets() const { return m_resets; }
    int Failed() const { return m_failed; }
    int Retried() const { return m_retried; }
    bool Done() const { return m_done; }
    // Why each connect that was tried again failed first, and why those that never
    // connected failed last.
    std::string Errors() {
        const std::lock_guard<std::mutex> hold(m_lock);
        std::string text;
        for (const auto& [what, count] : m_errors)
            text += (text.empty() ? "" : ", ") + what + " " + std::to_string(count);
        return text;
    }

private:
    static constexpr int kAttempts = 5;  // 0.1 + 0.2 + 0.4 + 0.8 s apart

    struct Client {
        int fd;
        bool reset;
        bool connected;
        int attempts;
        Clock::time_point deadline;  // to connect, then to leave; while fd < 0, to try again
    };

    // Starts a connect; false (the reason in errno) if it failed at once.
    static bool StartConnect(Client& client) {
        support::PlainSocket socket(support::PlainSocket::Stream);
        socket.SetNonBlocking();
        ++client.attempts;
        client.deadline = Clock::now() + std::chrono::seconds(10);
        const bool started = socket.StartConnect(kTerminalAddress, kLocalPort);
        const int error = errno;
        client.fd = started ? static_cast<int>(socket.Release()) : -1;
        socket.Close();
        errno = error;
        return started;
    }

    void Count(const std::string& what) {
        const std::lock_guard<std::mutex> hold(m_lock);
        ++m_errors[what];
    }

    // A connect failed with error: tried again later, or given up; false once given up.
    bool Retry(Client& client, int error) {
        if (client.fd >= 0) close(client.fd);
        client.fd = -1;
        if (m_stop) return false;
        if (client.attempts == 1) ++m_retried;
        if (client.attempts == 1) Count(std::string("first ") + std::strerror(error));
        if (client.attempts >= kAttempts) {
            Count(std::string("last ") + std::strerror(error));
            ++m_failed;
            return false;
        }
        client.deadline = Clock::now() + std::chrono::milliseconds(100 << (client.attempts - 1));
        return true;
    }

    // True while the client stays; false once it has gone (or given up).
    bool Serve(Client& client, std::mt19937& random) {
        if (!client.connected && client.fd < 0) {
            if (Clock::now() < client.deadline && !m_stop) return true;
            return m_stop ? false : StartConnect(client) || Retry(client, errno);
        }
        if (!client.connected) {
            pollfd p{client.fd, POLLOUT, 0};
            const bool timedOut = Clock::now() >= client.deadline;
            if (poll(&p, 1, 0) == 0 && !timedOut && !m_stop) return true;
            int error = timedOut ? ETIMEDOUT : 0;
            socklen_t length = sizeof error;
            if (!timedOut) getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (m_stop) {
                close(client.fd);
                return false;
            }
            if (error != 0) return Retry(client, error);
            client.connected = true;
            ++m_connected;
            static const std::string bytes(2000, 'c');
            if (random() % 3 == 0) send(client.fd, bytes.data(), 1 + random() % bytes.size(), MSG_NOSIGNAL);
            client.deadline = Clock::now() + std::chrono::milliseconds(10 + random() % 600);
            return true;
        }
        if (Drain(client.fd) && Clock::now() < client.deadline && !m_stop) return true;
        if (client.reset) {
            Reset(client.fd);
            ++m_resets;
        } else {
            close(client.fd);
        }
        return false;
    }

    void Run() {
        std::mt19937 random(2);
        const Clock::time_point start = Clock::now();
        std::vector<Client> open;
        int next = 0;
        while (!m_stop && (next < kChurnClients || !open.empty())) {
            while (next < kChurnClients && Seconds(start) >= m_seconds * next / kChurnClients &&
                   static_cast<int>(open.size()) < kMaxOpenChurn) {
                Client client{-1, next % 2 == 1, false, 0, {}};
                if (StartConnect(client) || Retry(client, errno)) open.push_back(client);
                ++next;
            }
            for (size_t i = 0; i < open.size();) {
                if (Serve(open[i], random))
                    ++i;
                else
                    open.erase(open.begin() + static_cast<long>(i));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (const Client& client : open)
            if (client.fd >= 0) close(client.fd);
        m_done = true;
    }

    const double m_seconds;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<int> m_connected{0};
    std::atomic<int> m_resets{0};
    std::atomic<int> m_failed{0};
    std::atomic<int> m_retried{0};
    std::mutex m_lock;
    std::map<std::string, int> m_errors;  // guarded by m_lock
    std::thread m_thread;
};

// The clients whose every received byte is checked: one that reads at once, one that
// reads slowly, one that stops reading for a while. They read on a thread of their own,
// so that they go on while the window runs a modal dialog.
class Readers {
public:
    enum Kind { kReader, kSlow, kStalled, kKinds };

    Readers() : m_thread([this] { Run(); }) {}
    ~Readers() {
        m_stop = true;
        m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0) close(fd);
    }

    void Adopt(Kind kind, int fd) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fds[kind] = fd;
        m_received[kind].clear();
    }
    // The stalled client reads nothing for the next ms milliseconds.
    void StallFor(int ms) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stallEnd = Clock::now() + std::chrono::milliseconds(ms);
    }
    size_t ReceivedSize(Kind kind) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received[kind].size();
    }
    std::string Received(Kind kind) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received[kind];
    }
    void CloseAll() {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int& fd : m_fds) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }

private:
    void Run() {
        while (!m_stop) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_fds[kReader] >= 0) Drain(m_fds[kReader], &m_received[kReader]);
                if (m_fds[kSlow] >= 0) Drain(m_fds[kSlow], &m_received[kSlow], 1024);
                if (m_fds[kStalled] >= 0 && Clock::now() >= m_stallEnd)
                    Drain(m_fds[kStalled], &m_received[kStalled]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::mutex m_mutex;
    int m_fds[kKinds] = {-1, -1, -1};
    std::string m_received[kKinds];
    Clock::time_point m_stallEnd;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// ---------------------------------------------------------------- the operator

int RowOf(CTerminalDlg& dlg, int port) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%04i:", port);
    for (int i = 0; i < dlg.m_ctlClientList.GetCount(); ++i) {
        CString row;
        dlg.m_ctlClientList.GetText(i, row);
        if (row.Bytes().rfind(prefix, 0) == 0) return i;
    }
    return -1;
}

// Clicks the client's row; true once the terminal has it as the current client.
bool SelectClient(CTerminalDlg& dlg, int port) {
    auto* list = qobject_cast<QListWidget*>(harness::Control(dlg, IDC_CLIENT_LIST));
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!harness::WaitFor([&] { return RowOf(dlg, port) >= 0; }, 3000)) return false;
        platform::testing::FlushScreen();
        const int row = RowOf(dlg, port);
        if (row < 0 || row >= list->count()) continue;
        if (dlg.m_nCurClient == row && dlg.m_pCurClient) return true;
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        if (dlg.m_nCurClient == RowOf(dlg, port) && dlg.m_pCurClient) return true;
        harness::Pump(5);
    }
    return false;
}

// The operator replaces the whole send box's text. As one paste, but without the box's
// undo history, which would keep every text ever pasted and grow the memory measured.
void PasteSendText(CTerminalDlg& dlg, const std::string& text) {
    auto* box = qobject_cast<QPlainTextEdit*>(harness::Control(dlg, IDC_SEND_TEXT));
    platform::testing::FlushScreen();
    box->setPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

struct Tally {
    int cycles = 0;
    int modeSwitches = 0;
    int clears = 0;
    int saves = 0;
    int autoRuns = 0;
    int refused = 0;  // whole sends to the stalled client that never came
    double stalledSendSeconds = 0;  // the longest time the sends to the stalled client took
    long manualBytes[Readers::kKinds] = {};
    std::vector<std::string> problems;
};

class Soak {
public:
    Soak(CTerminalDlg& dlg, double seconds) : m_dlg(dlg), m_seconds(seconds) {
        char dir[] = "/tmp/zarvio-soak-XXXXXX";
        if (mkdtemp(dir)) m_dir = dir;
        else Problem("no folder of its own for the saved logs");
    }

    void Run();

private:
    void Problem(const std::string& what) {
        if (m_tally.problems.size() < 20) m_tally.problems.push_back(what);
    }
    void SampleRss() {
        if (m_rssAfterMinute == 0 && Seconds(m_start) >= std::min(60.0, m_seconds / 2)) {
            m_rssAfterMinute = RssMiB();
            m_heapAfterMinute = HeapMiB();
        }
    }
    bool Connect(Readers::Kind kind);
    void ConnectAll();
    void SendManual(Readers::Kind kind, int count, int length);
    void AutoRun(double seconds);
    void Stalled();
    void ClearSaveAndHex();
    void CheckReaders();
    void Report(bool listMatches, int clients);

    CTerminalDlg& m_dlg;
    const double m_seconds;
    const Clock::time_point m_start = Clock::now();
    std::string m_dir;
    Readers m_readers;
    int m_ports[Readers::kKinds] = {};
    std::vector<int> m_idle;
    std::vector<Segment> m_expected[Readers::kKinds];
    int m_nextManual = 0;
    int m_nextAuto = 0;
    double m_rssAfterMinute = 0;
    double m_heapAfterMinute = 0;
    double m_cycleSeconds = 0;
    Tally m_tally;
    UdpFlood* m_flood = nullptr;
    Churn* m_churn = nullptr;
};

bool Soak::Connect(Readers::Kind kind) {
    // The stalled client's small buffer lets the terminal's sends to it wait soon.
    const int fd = ConnectToTerminal(kind == Readers::kStalled ? 4096 : 0);
    if (fd < 0) return false;
    m_ports[kind] = support::LocalPort(fd);
    m_readers.Adopt(kind, fd);
    m_expected[kind].clear();
    return harness::WaitFor([&] { return RowOf(m_dlg, m_ports[kind]) >= 0; });
}

void Soak::ConnectAll() {
    for (int kind = 0; kind < Readers::kKinds; ++kind)
        if (!Connect(static_cast<Readers::Kind>(kind))) Problem("a checked client did not connect");
    for (int i = 0; i < kIdleClients; ++i) {
        const int fd = ConnectToTerminal();
        if (fd >= 0) m_idle.push_back(fd);
    }
    if (!SelectClient(m_dlg, m_ports[Readers::kReader])) Problem("could not select the reader");
}

void Soak::SendManual(Readers::Kind kind, int count, int length) {
    if (!SelectClient(m_dlg, m_ports[kind])) {
        Problem("could not select a checked client");
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::string message = Message('m', m_nextManual++, length);
        PasteSendText(m_dlg, message);
        if (m_dlg.m_strSend.Bytes() != message) Problem("the send box did not take the text");
        harness::Click(m_dlg, IDC_SEND);
        m_expected[kind].push_back({message});
        m_tally.manualBytes[kind] += static_cast<long>(message.size());
        harness::Pump(1);
    }
}

// Auto-send every 10 ms to the reader, its text changed every 200 ms.
void Soak::AutoRun(double seconds) {
    if (!SelectClient(m_dlg, m_ports[Readers::kReader])) Problem("could not select the reader");
    Segment run;
    run.autoRun = true;
    run.first = m_nextAuto;
    PasteSendText(m_dlg, Message('a', m_nextAuto, 40));
    harness::TypeInto(m_dlg, IDC_SEND_PERIOD, "10");
    harness::Click(m_dlg, IDC_AUTO_SEND);
    if (m_dlg.m_nTimer == 0 || m_dlg.m_nSendPeriod != 10) Problem("auto-send did not start");
    const Clock::time_point start = Clock::now();
    while (Seconds(start) < seconds) {
        harness::Pump(200);
        PasteSendText(m_dlg, Message('a', ++m_nextAuto, 40));
    }
    run.last = m_nextAuto++;
    harness::Click(m_dlg, IDC_AUTO_SEND);
    if (m_dlg.m_nTimer != 0) Problem("auto-send did not stop");
    m_expected[Readers::kReader].push_back(run);
    ++m_tally.autoRuns;
}

// More than the kernel holds (some 3 MB on loopback), sent to a client that reads nothing
// until 3 s after the last send was handed over (15 s at most).
void Soak::Stalled() {
    const Clock::time_point start = Clock::now();
    m_readers.StallFor(15000);
    SendManual(Readers::kStalled, 200, 16000);
    m_tally.stalledSendSeconds = std::max(m_tally.stalledSendSeconds, Seconds(start));
    if (Seconds(start) < 12) m_readers.StallFor(3000);
    harness::Pump(3200);
    if (!SelectClient(m_dlg, m_ports[Readers::kReader])) Problem("could not select the reader");
}

void Soak::ClearSaveAndHex() {
    if (m_dir.empty()) return;  // a problem already
    harness::Click(m_dlg, IDC_HEX_DISPLAY);
    harness::Pump(300);
    harness::Click(m_dlg, IDC_CLEAR);
    ++m_tally.clears;
    const std::string path = m_dir + "/log-" + std::to_string(m_tally.saves) + ".txt";
    harness::WhenModalAppears([this, path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            Problem("a message instead of the save dialog: " + harness::MessageBoxText(modal));
            harness::Accept(modal);
            return;
        }
        dialog->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(dialog)->accept();
    });
    harness::Click(m_dlg, IDC_SAVE);
    std::ifstream saved(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    if (!saved.is_open()) Problem("the log was not saved");
    if (text.size() > static_cast<size_t>(CTerminalDlg::kLogCapacity)) Problem("saved log too long");
    std::remove(path.c_str());
    ++m_tally.saves;
    harness::Click(m_dlg, IDC_HEX_DISPLAY);
}

// Waits until each checked client has all that was sent to it, then compares.
void Soak::CheckReaders() {
    for (int kind = 0; kind < Readers::kKinds; ++kind) {
        size_t exact = 0;
        bool autoRun = false;
        for (const Segment& s : m_expected[kind]) exact += s.exact.size(), autoRun |= s.autoRun;
        // Auto-send runs have no known length: the stream must have stopped growing. A
        // stream that stops short for 5 s has all it will get.
        size_t last = SIZE_MAX;
        Clock::time_point grew = Clock::now();
        harness::WaitFor(
            [&] {
                const size_t now = m_readers.ReceivedSize(static_cast<Readers::Kind>(kind));
                if (now != last) grew = Clock::now();
                last = now;
                const double still = Seconds(grew);
                return (now >= exact && (!autoRun || still > 0.5)) || still > 5;
            },
            30000);
        // Past the platform's bound, a send to a client that does not read may be refused
        // whole; never cut.
        const bool mayRefuse = kind == Readers::kStalled;
        const std::string received = m_readers.Received(static_cast<Readers::Kind>(kind));
        const std::string problem = Compare(received, m_expected[kind],
                                            mayRefuse ? &m_tally.refused : nullptr);
        if (mayRefuse && received.empty() && !m_expected[kind].empty())
            Problem("the stalled client received nothing");
        static const char* const kNames[] = {"reader", "slow client", "stalled client"};
        if (!problem.empty()) Problem(std::string(kNames[kind]) + ": " + problem);
    }
}

void Soak::Run() {
    UdpFlood flood;
    std::optional<Churn> churn;  // from the first listen on
    m_flood = &flood;
    bool last = false;
    while (!last) {
        // The last cycle is the one that the next would not fit after.
        last = Seconds(m_start) + std::max(10.0, m_cycleSeconds) >= m_seconds;
        const Clock::time_point cycleStart = Clock::now();
        ++m_tally.cycles;
        std::printf("soak: cycle %d at %.0f s, %d clients so far, RSS %.1f MiB, heap %.1f MiB\n",
                    m_tally.cycles, Seconds(m_start), churn ? churn->Connected() : 0, RssMiB(),
                    HeapMiB());
        std::fflush(stdout);
        harness::Click(m_dlg, IDC_RADIO_TCP);
        ++m_tally.modeSwitches;
        if (!churn) m_churn = &churn.emplace(m_seconds * 0.85);
        ConnectAll();
        SendManual(Readers::kReader, 20, 100 + 97 * (m_tally.cycles % 30));
        SampleRss();
        AutoRun(2.0);
        SendManual(Readers::kSlow, 30, 4000);
        SampleRss();
        Stalled();
        ClearSaveAndHex();
        SampleRss();
        CheckReaders();
        if (last) break;

        harness::Click(m_dlg, IDC_RADIO_UDP);
        ++m_tally.modeSwitches;
        harness::TypeInto(m_dlg, IDC_SEND_PERIOD, "10");
        harness::Click(m_dlg, IDC_AUTO_SEND);
        harness::Pump(1000);
        harness::Click(m_dlg, IDC_AUTO_SEND);
        SampleRss();
        m_readers.CloseAll();
        for (int fd : m_idle) close(fd);
        m_idle.clear();
        m_cycleSeconds = Seconds(cycleStart);
    }

    // The churn ends; what stays connected are the checked and the idle clients.
    harness::WaitFor([&] { return churn->Done(); }, 60000);
    churn->Stop();
    flood.Stop();
    harness::Click(m_dlg, IDC_CLEAR);
    const int clients = Readers::kKinds + static_cast<int>(m_idle.size());
    harness::WaitFor([&] { return m_dlg.m_nClientCount == clients; }, 10000);
    std::vector<int> want(m_ports, m_ports + Readers::kKinds);
    for (int fd : m_idle) want.push_back(support::LocalPort(fd));
    bool listMatches = m_dlg.m_nClientCount == clients && m_dlg.m_ctlClientList.GetCount() == clients;
    for (int port : want) listMatches = listMatches && RowOf(m_dlg, port) >= 0;
    harness::Pump(500);
    Report(listMatches, clients);
    m_readers.CloseAll();
    for (int fd : m_idle) close(fd);
    if (!m_dir.empty()) rmdir(m_dir.c_str());
}

void Soak::Report(bool listMatches, int clients) {
    const double rssEnd = RssMiB();
    const double ratio = m_rssAfterMinute > 0 ? rssEnd / m_rssAfterMinute : 0;
    std::printf("\nsoak: %.0f s, %d cycles\n", Seconds(m_start), m_tally.cycles);
    std::printf("  %-34s %12ld\n", "UDP datagrams sent", m_flood->Sent());
    std::printf("  %-34s %12ld\n", "UDP datagrams back (auto-send)", m_flood->Received());
    std::printf("  %-34s %12d\n", "TCP clients connected and gone", m_churn->Connected());
    std::printf("  %-34s %12d\n", "  of them with a reset", m_churn->Resets());
    std::printf("  %-34s %12d\n", "  that could not connect", m_churn->Failed());
    std::printf("  %-34s %12d\n", "  connected when tried again", m_churn->Retried() - m_churn->Failed());
    std::printf("  %-34s %s\n", "  connects that failed", m_churn->Errors().c_str());
    std::printf("  %-34s %12ld\n", "bytes sent to the reader", m_tally.manualBytes[Readers::kReader]);
    std::printf("  %-34s %12ld\n", "bytes sent to the slow client", m_tally.manualBytes[Readers::kSlow]);
    std::printf("  %-34s %12ld\n", "bytes sent to the stalled client",
                m_tally.manualBytes[Readers::kStalled]);
    std::printf("  %-34s %12.1f\n", "longest send to the stalled (s)", m_tally.stalledSendSeconds);
    std::printf("  %-34s %12d\n", "  sends to it refused whole", m_tally.refused);
    std::printf("  %-34s %12d\n", "auto-send runs (10 ms)", m_tally.autoRuns);
    std::printf("  %-34s %12d\n", "mode switches", m_tally.modeSwitches);
    std::printf("  %-34s %7d / %2d\n", "clears / saves", m_tally.clears, m_tally.saves);
    std::printf("  %-34s %12s\n", "client list = connected clients",
                listMatches ? "yes" : "NO");
    std::printf("  %-34s %5.1f / %5.1f MiB (%.2f)\n", "RSS after 1 min / at the end",
                m_rssAfterMinute, rssEnd, ratio);
    std::printf("  %-34s %5.1f / %5.1f MiB\n", "heap in use after 1 min / at the end",
                m_heapAfterMinute, HeapMiB());
    for (const std::string& problem : m_tally.problems) std::printf("  problem: %s\n", problem.c_str());
    std::fflush(stdout);

    EXPECT_TRUE(m_tally.problems.empty()) << m_tally.problems.size() << " problems, see above";
    EXPECT_EQ(m_churn->Connected(), kChurnClients);
    EXPECT_EQ(m_churn->Failed(), 0) << "clients that could not connect: " << m_churn->Errors();
    EXPECT_TRUE(listMatches) << m_dlg.m_nClientCount << " clients listed, " << clients
                             << " connected";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator keeps moving to fresh addresses (and their shadow), so the
    // process's RSS climbs while the terminal's own memory does not: judge the heap in use.
    const double heapRatio = m_heapAfterMinute > 0 ? HeapMiB() / m_heapAfterMinute : 0;
    EXPECT_LE(heapRatio, 1.10) << "heap in use grew from " << m_heapAfterMinute << " to "
                               << HeapMiB() << " MiB";
#else
    EXPECT_LE(ratio, 1.10) << "RSS grew from " << m_rssAfterMinute << " to " << rssEnd << " MiB";
#endif
}

using SoakTest = TerminalTest;

// Ends the process if the soak has not ended long after its time.
class Watchdog {
public:
    explicit Watchdog(double seconds)
        : m_thread([this, seconds] {
              const Clock::time_point start = Clock::now();
              while (!m_stop) {
                  if (Seconds(start) > seconds) {
                      std::fprintf(stderr, "soak: still running after %.0f s, stopped\n", seconds);
                      std::abort();
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}
    ~Watchdog() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(SoakTest, MixedTrafficLeavesNothingBehind) {
    const char* setting = std::getenv("SOAK_SECONDS");
    const double seconds = setting && std::atof(setting) > 0 ? std::atof(setting) : 600;
    Watchdog watchdog(seconds * 1.5 + 180);
    platform::testing::CaptureTrace(false);  // the trace would only grow
    RunTerminal([&](CTerminalDlg& dlg) {
        Soak soak(dlg, seconds);
        soak.Run();
    });
}

}  // namespace
}  // namespace terminal_test
