// A long line pasted into the send box (Ctrl+V from the clipboard), beside a short one in
// the same rounds: how long until the window answers a datagram that waits meanwhile, until
// it is idle again, what one more typed character at the line's end costs, and what sending
// the line to a TCP client costs (it must arrive whole).
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "Bench.h"
#include "platform/Testing.h"
#include "support/PlainSocket.h"

namespace {

using bench::Values;

constexpr int kRounds = 3;
constexpr size_t kShortLine = 1000;
const std::vector<size_t> kLines = {kShortLine, 100000, 600000, 1000000};
constexpr double kAnswerTargetMs = 1000;

std::string ContenderName(size_t length) {
    return "terminal, paste of " + bench::Count(static_cast<double>(length));
}

// A line of letters without a space: a row of the box can end only inside it.
std::string Line(size_t length) {
    std::string line(length, ' ');
    for (size_t i = 0; i < length; ++i) line[i] = static_cast<char>('A' + i % 26);
    return line;
}

QPlainTextEdit* SendBox(CTerminalDlg& dlg) {
    auto* box =
        qobject_cast<QPlainTextEdit*>(platform::testing::WidgetOf(dlg.GetDlgItem(IDC_SEND_TEXT)));
    if (box == nullptr) {
        std::fprintf(stderr, "bench: the terminal has no send box\n");
        std::exit(2);
    }
    return box;
}

void Key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// Runs the event loop until it has nothing left to do.
void UntilIdle() {
    QEventLoop loop;
    while (loop.processEvents(QEventLoop::AllEvents)) {
    }
}

// What the in-process peers do: a datagram that waits for the window, and the TCP client
// that the terminal sends to.
class Peers {
public:
    Peers() : m_udp(support::PlainSocket::Datagram), m_tcp(support::PlainSocket::Stream) {
        m_udp.Bind("127.0.0.1", 0);
        m_tcp.SetReceiveBuffer(4 << 20);
    }
    Peers(const Peers&) = delete;
    Peers& operator=(const Peers&) = delete;

    bool Connect(CTerminalDlg& dlg) {
        if (!m_tcp.IsOpen() || !m_tcp.Connect("127.0.0.1", bench::kTerminalPort)) return false;
        m_tcp.SetNonBlocking();
        return bench::WaitUntil([&] { return dlg.m_pCurClient != nullptr; }, 5);
    }

    // A datagram of a mark of its own; true once the receive log shows it.
    std::function<bool()> Ping(CTerminalDlg& dlg) {
        const std::string mark = "ping" + std::to_string(++m_pings) + ";";
        m_udp.SendTo(mark.data(), mark.size(), "127.0.0.1", bench::kTerminalPort);
        return [&dlg, mark] {
            return dlg.m_strReceive.Bytes().find(mark) != std::string::npos;
        };
    }

    // Reads what the terminal sends until length bytes came (or 10 s passed).
    std::string Read(size_t length) {
        std::string got;
        static char buffer[65536];
        bench::WaitUntil(
            [&] {
                long n;
                while ((n = m_tcp.Receive(buffer, sizeof buffer)) > 0)
                    got.append(buffer, static_cast<size_t>(n));
                return got.size() >= length;
            },
            10, 1);
        return got;
    }

private:
    support::PlainSocket m_udp;
    support::PlainSocket m_tcp;
    int m_pings = 0;
};

double MsSince(long long start) { return bench::Seconds(start, bench::NowNs()) * 1e3; }

bench::Contender Paste(CTerminalDlg& dlg, Peers& peers, size_t length) {
    const std::string name = ContenderName(length);
    return {name, [&dlg, &peers, length, name](int) {
                Values values;
                QPlainTextEdit* box = SendBox(dlg);
                const std::string line = Line(length);
                dlg.m_bHexSend = FALSE;
                dlg.m_strSend = "";
                dlg.UpdateData(FALSE);
                // The box shows the emptied text at its next frame.
                if (!bench::WaitUntil([&] { return box->document()->isEmpty(); }, 10))
                    bench::Problem(name + ": the send box was not emptied");
                QApplication::clipboard()->setText(QString::fromLatin1(line.data(),
                                                                       static_cast<qsizetype>(length)));
                box->setFocus();
                UntilIdle();

                // The paste, with a datagram waiting for the window.
                auto shown = peers.Ping(dlg);
                long long start = bench::NowNs();
                Key(box, Qt::Key_V, Qt::ControlModifier);
                values["key_ms"] = MsSince(start);
                if (!bench::WaitUntil(shown, 120, 1)) bench::Problem(name + ": no answer in 120 s");
                values["answer_ms"] = MsSince(start);
                UntilIdle();
                values["idle_ms"] = MsSince(start);
                if (dlg.m_strSend.Bytes() != line) bench::Problem(name + ": the paste is not whole");

                // One more character, typed at the end of the line.
                shown = peers.Ping(dlg);
                start = bench::NowNs();
                Key(box, Qt::Key_End, Qt::ControlModifier);
                Key(box, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                if (!bench::WaitUntil(shown, 120, 1)) bench::Problem(name + ": no answer in 120 s");
                UntilIdle();
                values["typed_ms"] = MsSince(start);

                // Sent to the TCP client: it must arrive whole.
                start = bench::NowNs();
                bench::Button(dlg, IDC_SEND)->click();
                const std::string got = peers.Read(length + 1);
                values["send_ms"] = MsSince(start);
                if (got != line + "x")
                    bench::Problem(name + ": the client received " +
                                   bench::Count(static_cast<double>(got.size())) + " bytes, not " +
                                   "the line of " + bench::Count(static_cast<double>(length + 1)));
                return values;
            }};
}

}  // namespace

int main(int argc, char** argv) {
    bench::Prepare({});
    QApplication application(argc, argv);

    std::vector<bench::Sample> samples;
    bench::RunTerminal([&](CTerminalDlg& dlg) {
        if (!bench::StartTcpServer(dlg)) return;
        Peers peers;
        if (!peers.Connect(dlg)) {
            bench::Problem("the terminal did not accept the client");
            return;
        }
        std::vector<bench::Contender> contenders;
        for (const size_t length : kLines) contenders.push_back(Paste(dlg, peers, length));
        samples = bench::RunRounds(kRounds, contenders);
    });

    const std::string shortLine = ContenderName(kShortLine);
    bench::PrintRounds(
        "paste",
        "A line of letters without a space pasted into the send box with Ctrl+V, a datagram "
        "waiting meanwhile: ms from the key until the window shows the datagram, until it is "
        "idle again; one more character typed at the line's end (until idle); the send to a "
        "TCP client on 127.0.0.1 until all of it arrived",
        samples,
        {{"key_ms", "key ms", 1},
         {"answer_ms", "answer ms", 1},
         {"idle_ms", "idle ms", 1},
         {"typed_ms", "typed ms", 1},
         {"send_ms", "send ms", 1}},
        {{"idle_ms", shortLine, "idle / short"}, {"typed_ms", shortLine, "typed / short"}});
    for (const size_t length : kLines) {
        if (length == kShortLine) continue;
        const std::string name = ContenderName(length);
        const double answer = bench::Highest(samples, name, "answer_ms");
        bench::Target("paste, " + bench::Count(static_cast<double>(length)) +
                          " characters: the window answers a datagram within 1 s (worst " +
                          bench::Fixed(answer, 1) + " ms)",
                      answer <= kAnswerTargetMs);
    }
    bench::PrintFigures();
    return bench::ExitStatus();
}
