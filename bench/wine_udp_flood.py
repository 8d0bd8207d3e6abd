#!/usr/bin/env python3
"""The terminal's UDP receive path under Wine beside Linux's, against the same paced sender.

    bench/wine_udp_flood.py [BUILD_DIR BUILD_WIN_DIR] [--rate N] [--seconds S] [--runs R]

BUILD_DIR holds the Linux build (make build), BUILD_WIN_DIR the Windows build (make
windows); not while the Windows build's tests run (they share its Wine prefix). Runs itself
under tests/windows/under_wine.py, inside a private network namespace (scripts/in-netns),
where the terminal's first local address is 127.0.0.1. Each run floods, in turn, Zarvio.exe
under Wine, the bare Windows Sockets loop of bench/winsock under Wine and Linux's Zarvio on
the same display, with bench/winsock's paced sender (64-byte datagrams, RATE a second for
SECONDS). The kernel's counters of the namespace tell what reached the
socket and what it dropped for want of room (lost); the terminal shows every datagram it
reads. Also printed: the time it needed after the last datagram to empty its socket, the
CPU seconds of the receiver (and of the wineserver), per run the ratio of what Zarvio.exe
and the bare loop showed, and the target: at least 0.9 of it in every run (on a quiet
machine). Start-up under Wine is bench/wine_startup.py's: beside a bare Win32 window, not
this bare loop, which has none.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "winsock"))
import winebench  # noqa: E402
from winebench import ROOT  # noqa: E402

TERMINAL_PORT = 7905
BARE_PORT = 7906
TERMINAL = "Zarvio.exe (Wine)"
BARE = "bare loop (Wine)"
LINUX = "Zarvio (Linux)"
SHOWN_TARGET = 0.9  # of what the bare loop shows, in every run


def udp_counters():
    with open("/proc/net/snmp") as snmp:
        rows = [line.split() for line in snmp if line.startswith("Udp:")]
    values = dict(zip(rows[0][1:], map(int, rows[1][1:])))
    return values["InDatagrams"], values["RcvbufErrors"]


def queued(port):
    """The bytes waiting in the receive queue of the UDP socket bound to port, or None."""
    socket = winebench.udp_socket(port)
    return socket["queued"] if socket else None


def cpu_seconds(pids):
    return sum(map(winebench.cpu_seconds, pids))


def pids_named(name):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/comm") as comm:
                    if comm.read().strip() == name:
                        found.append(int(entry))
            except OSError:
                pass
    return found


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def flood(command, port, pace, rate, seconds, env):
    receiver = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
    try:
        if not wait_for(lambda: queued(port) is not None, 60):
            raise RuntimeError("%s does not listen on %d" % (command[-1], port))
        time.sleep(2)  # the window shows, start-up settles
        servers = pids_named("wineserver")
        cpu_before = cpu_seconds([receiver.pid] + servers)
        delivered_before, dropped_before = udp_counters()
        sent_line = subprocess.run([pace, str(port), str(rate), str(seconds)], check=True,
                                   capture_output=True, text=True, timeout=seconds + 30).stdout
        sent = int(sent_line.split()[1])  # and its stop datagrams after them
        done = time.monotonic()
        wait_for(lambda: queued(port) in (0, None), 30)
        drained = time.monotonic() - done
        delivered_after, dropped_after = udp_counters()
        cpu = cpu_seconds([receiver.pid] + servers) - cpu_before
        lost = dropped_after - dropped_before
        read = None
        if any(part.endswith("udp_bare.exe") for part in command):
            out, _ = receiver.communicate(timeout=60)
            figures = out.split()
            read = int(figures[figures.index("received") + 1])
        return {"sent": sent, "lost": lost, "shown": max(sent - lost, 0) if read is None else read,
                "drained": drained, "cpu": cpu, "delivered": delivered_after - delivered_before}
    finally:
        winebench.stop(receiver)
        wait_for(lambda: queued(port) is None, 10)


def main():
    parser = winebench.arguments(seconds=5.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--exe", help="another Zarvio.exe to flood (default: BUILD_WIN_DIR's)")
    args = parser.parse_args()
    build_dir, win_dir = winebench.inside(
        __file__, args,
        ["--runs", args.runs] + (["--exe", os.path.abspath(args.exe)] if args.exe else []))
    rate, seconds, runs = args.rate, args.seconds, args.runs
    out = os.path.join(win_dir, "terminal-flood")
    winebench.build_sender_and_bare_loop(out)
    pace = f"{out}/udp_sender"
    env = dict(os.environ)
    linux_env = dict(env, QT_QPA_PLATFORM="xcb")
    subjects = [
        (TERMINAL, [env["WINE"], args.exe or f"{win_dir}/tcpip/Zarvio.exe"], TERMINAL_PORT, env),
        (BARE, [env["WINE"], f"{out}/udp_bare.exe", str(BARE_PORT), str(int(seconds) + 60)],
         BARE_PORT, env),
        (LINUX, [f"{build_dir}/tcpip/zarvio"], TERMINAL_PORT, linux_env),
    ]
    samples = winebench.run_rounds(runs, [
        (name, lambda run, command=command, port=port, subject_env=subject_env: flood(
            command, port, pace, rate, seconds, subject_env))
        for name, command, port, subject_env in subjects])
    winebench.print_rounds(
        "%d datagrams of 64 bytes a second for %g s, %d runs" % (rate, seconds, runs), samples,
        [("sent", "sent", "{:d}"), ("shown", "shown", "{:d}"), ("lost", "lost", "{:d}"),
         ("drain s", "drained", "{:.2f}"), ("CPU s", "cpu", "{:.2f}")],
        [("shown / bare loop", "shown", BARE)])
    linux_cpu = sum(winebench.values(samples, LINUX, "cpu")) or 1
    for name, _, _, _ in subjects:
        sent = sum(winebench.values(samples, name, "sent"))
        shown = sum(winebench.values(samples, name, "shown"))
        cpu = sum(winebench.values(samples, name, "cpu"))
        print("%-20s shown %6.2f %% of sent, CPU %.2f s, CPU / Linux's %.2f" %
              (name, 100.0 * shown / sent, cpu, cpu / linux_cpu))
    print("shown, Zarvio.exe / bare loop, all runs: %.2f" %
          (sum(winebench.values(samples, TERMINAL, "shown")) /
           max(sum(winebench.values(samples, BARE, "shown")), 1)))
    worst = min((winebench.ratio(samples, s, "shown", BARE) or 0.0)
                for s in samples if s["contender"] == TERMINAL)
    print("target %s: Zarvio.exe shows >= %.1fx what the bare Windows Sockets loop shows at "
          "%d/s in every run, on a quiet machine (worst %.2fx)" %
          ("met" if worst >= SHOWN_TARGET else "MISSED", SHOWN_TARGET, rate, worst))
    return 0


if __name__ == "__main__":
    sys.exit(main())
