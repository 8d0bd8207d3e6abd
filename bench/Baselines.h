// The traffic and the baselines that the benchmarks share, run as peer jobs: the line
// sender and the stream client; the best bare loops for UDP and TCP; socat, the peer an
// operator would pick instead. Each round measures the terminal and a baseline alike.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "Bench.h"

namespace bench {

// What the terminal's socket layer asks for its datagram sockets; the baselines ask the same.
constexpr int kReceiveBuffer = 4 << 20;
constexpr unsigned kBarePort = 7906;   // the bare loops listen here
constexpr unsigned kSocatPort = 7909;  // and socat here

// The shared jobs under their names, to add to a benchmark's own for Prepare.
std::map<std::string, Job> SharedJobs(std::map<std::string, Job> own);

// Who takes a round's traffic: the terminal's own socket (no job), or a job on its port.
struct Receiver {
    std::string name;
    std::string job;
    Args args;
    unsigned port = kTerminalPort;
    const CTerminalDlg* terminal = nullptr;  // whose log shows what the socket took
};
Receiver TerminalReceiver(const std::string& name, const CTerminalDlg& dlg);
// UDP: poll, then recvmmsg of batch datagrams (1: one recvfrom) per wake-up, 1,024 bytes
// each. TCP: poll, then one recv of piece bytes per wake-up.
Receiver BareUdpReceiver(int batch);
Receiver BareTcpReader(int piece);
// socat -u UDP-RECV (with the same receive buffer) or TCP-LISTEN, into /dev/null.
Receiver SocatUdpReceiver();
Receiver SocatTcpReader();
// socat -u UDP-RECV into an xterm on the display of the real window (none offscreen); its
// CPU is the xterm's and socat's, and the X server's beside them.
Receiver SocatInXtermReceiver();

// ---- UDP

// senders at once, each sending count lines (numbered apart) at rate per second (0: as
// fast as it can), burst lines per system call.
struct UdpLoad {
    int senders = 1;
    double count = 1e6;
    double rate = 0;
    int burst = kLineBatch;
};
// The line sender n of a load numbers its lines from n * kSequenceSpan.
constexpr unsigned long long kSequenceSpan = 100000000ULL;

// Sends the load to the receiver and waits until its queue is empty (the terminal: and, with
// nothing lost, until its log ends with a sender's last line, as the box shows it; a problem
// if it never does). Values: sent, lost
// (the kernel's drops), shown, seconds (first sent to queue empty), send_rate, shown_rate,
// cpu (of the receiving process), cpu_us (per datagram shown), core_pct, lost_pct; on a real
// window also x_cpu (the X server's) and core_pct_x (both together). checkMs:
// how often the bench looks (its wake-ups count in the terminal's CPU time); watch runs at
// each look while the senders send.
Values MeasureUdp(const Receiver& receiver, const UdpLoad& load, int checkMs,
                  const std::function<void()>& watch = {});

// ---- TCP

// One client streams bytes of lines in 64 KiB writes; measured from its first byte until
// all is acknowledged and the receiver's connection has nothing left unread. Values:
// bytes, seconds, mb_s, cpu, cpu_s_gb. whileConnected runs after that, before the client
// closes.
Values MeasureTcpStream(const Receiver& receiver, double bytes,
                        const std::function<void()>& whileConnected = {});

}  // namespace bench
