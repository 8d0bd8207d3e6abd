// The receive log and the fields, step by step beside a plain reference of the log's rules:
// datagrams of random sizes and bytes from two peers, the operator's typing in the receive
// box, the hex display switched, 清空, clients that come and go. After every step the
// terminal holds exactly what the reference holds.
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "terminal/Fixture.h"

namespace terminal_test {
namespace {

const int kLocalPort = 7905;
const size_t kDropLength = 4000;

// The log as the rules give it, one step at a time.
struct ReferenceLog {
    std::string box;      // the receive box's bytes, with the operator's typing
    std::string lastSet;  // the log as the terminal last put it into the box
    bool hex = false;

    static std::string Rendered(const std::string& bytes, bool hex) {
        std::string out;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (hex) {
                char pair[4];
                std::snprintf(pair, sizeof pair, "%02X ", byte);
                out += pair;
            } else if ((byte >= 0x20 && byte <= 0x7F) || byte == '\r' || byte == '\n') {
                out += static_cast<char>(byte);
            } else if (byte >= 0x80 && i + 1 < bytes.size() &&
                       static_cast<unsigned char>(bytes[i + 1]) >= 0x80) {
                out += bytes.substr(i, 2);
                ++i;
            } else {
                out += '?';
            }
        }
        return out;
    }

    void Chunk(const std::string& bytes) {
        std::string log = box.size() > kDropLength ? std::string() : box;
        log += Rendered(bytes, hex);
        box = lastSet = log;
    }
    void EventLine(const std::string& line) { box = lastSet = lastSet + line; }
    void Clear() { box = lastSet = std::string(); }
    // Typed text: a line break is CR LF.
    void Typed(const std::string& text, bool atStart) {
        std::string bytes;
        for (const char ch : text) bytes += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        box = atStart ? bytes + box : box + bytes;
    }
};

std::string RandomBytes(std::mt19937& random) {
    // Mostly short datagrams, some long enough to reach the drop soon.
    std::uniform_int_distribution<int> small(1, 40);
    std::uniform_int_distribution<int> large(41, 1024);
    const int length = random() % 4 == 0 ? large(random) : small(random);
    std::string bytes;
    for (int i = 0; i < length; ++i) {
        switch (random() % 6) {
            case 0:
                bytes += static_cast<char>(0x80 + random() % 0x80);  // high: pairs, or a '?'
                break;
            case 1:
                bytes += "\r\n"[random() % 2];
                break;
            case 2:
                bytes += static_cast<char>(random() % 0x20);  // control bytes: '?'
                break;
            default:
                bytes += static_cast<char>(0x20 + random() % 0x60);
        }
    }
    return bytes;
}

std::string ClientLine(const TcpPeer& client, const char* what) {
    char line[64];
    std::snprintf(line, sizeof line, "127.0.0.1(%04i) - %s", client.LocalPort(), what);
    return line;
}

using LogReferenceTest = TerminalTest;

TEST_F(LogReferenceTest, EveryStepLeavesTheLogAndTheFieldsAsTheReferenceDoes) {
    RunTerminal([&](CTerminalDlg& dlg) {
        ReferenceLog reference;
        harness::Click(dlg, IDC_RADIO_TCP);
        char banner[128];
        std::snprintf(banner, sizeof banner, "\r\nName:%s  IP:%s (Port:%d)\r\n",
                      dlg.m_strHostName.GetString(), dlg.m_strLocalIp.GetString(), kLocalPort);
        reference.EventLine(banner);
        ASSERT_EQ(reference.box, ReceiveText(dlg));

        UdpPeer peers[2];
        std::unique_ptr<TcpPeer> client;
        std::mt19937 random(22);
        int drops = 0;
        for (int step = 0; step < 300; ++step) {
            const unsigned action = random() % 100;
            std::string what;
            if (action < 70) {
                const UdpPeer& peer = peers[random() % 2];
                const std::string bytes = RandomBytes(random);
                if (reference.box.size() > kDropLength) ++drops;
                reference.Chunk(bytes);
                peer.SendTo(kLocalPort, bytes);
                what = "a datagram of " + std::to_string(bytes.size());
                ASSERT_TRUE(WaitForLog(dlg, reference.box)) << "step " << step << ", " << what;
                EXPECT_EQ(peer.Port(), dlg.m_nRemotePort);
                DWORD address = 0;
                dlg.m_ctlRemoteIp.GetAddress(address);
                EXPECT_EQ(0x7F000001u, address);
            } else if (action < 80) {
                const bool atStart = random() % 2 == 0;
                const std::string text = random() % 3 == 0 ? "ok\nthen" : "typed";
                reference.Typed(text, atStart);
                harness::TypeAt(dlg, IDC_RECEIVE_TEXT, atStart ? 0 : -1, text);
                what = "typing";
            } else if (action < 87) {
                harness::Click(dlg, IDC_HEX_DISPLAY);
                reference.hex = !reference.hex;
                what = "the hex display switched";
            } else if (action < 90) {
                harness::Click(dlg, IDC_CLEAR);
                reference.Clear();
                what = "清空";
            } else if (!client) {
                client = std::make_unique<TcpPeer>();
                ASSERT_TRUE(client->Connect(kLocalPort));
                reference.EventLine(ClientLine(*client, "Connected!"));
                what = "a client connected";
                ASSERT_TRUE(WaitForLog(dlg, reference.box)) << "step " << step << ", " << what;
            } else {
                const std::string line = ClientLine(*client, "Disconnect!");
                client->Close();
                client.reset();
                reference.EventLine(line);
                what = "a client closed";
                ASSERT_TRUE(WaitForLog(dlg, reference.box)) << "step " << step << ", " << what;
            }
            ASSERT_EQ(reference.box, ReceiveText(dlg)) << "step " << step << ", " << what;
            ASSERT_EQ(reference.lastSet, std::string(dlg.m_logBuf)) << "step " << step << ", "
                                                                     << what;
            ASSERT_EQ(reference.hex, dlg.m_bHexDisplay != FALSE) << "step " << step;
            EXPECT_EQ(kLocalPort, static_cast<unsigned short>(dlg.m_nLocalPort));
            EXPECT_EQ("", std::string(dlg.m_strSend.GetString()));
        }
        EXPECT_GT(drops, 3);  // the 4,000-character drop was crossed again and again
    });
}

}  // namespace
}  // namespace terminal_test
