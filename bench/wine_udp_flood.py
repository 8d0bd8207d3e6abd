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
reads. Also printed: the time the receiver needed after the last datagram to empty its
socket, the CPU seconds of the receiver (and of the wineserver), and per run the ratio of
what Zarvio.exe and the bare loop showed.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TERMINAL_PORT = 7905
BARE_PORT = 7906
TICKS = os.sysconf("SC_CLK_TCK")


def udp_counters():
    with open("/proc/net/snmp") as snmp:
        rows = [line.split() for line in snmp if line.startswith("Udp:")]
    values = dict(zip(rows[0][1:], map(int, rows[1][1:])))
    return values["InDatagrams"], values["RcvbufErrors"]


def queued(port):
    """The bytes waiting in the receive queue of the UDP socket bound to port, or None."""
    with open("/proc/net/udp") as table:
        for line in list(table)[1:]:
            fields = line.split()
            if int(fields[1].split(":")[1], 16) == port:
                return int(fields[4].split(":")[1], 16)
    return None


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except OSError:
        return 0.0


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
        cpu_before = cpu_seconds(receiver.pid) + sum(map(cpu_seconds, servers))
        delivered_before, dropped_before = udp_counters()
        sent_line = subprocess.run([pace, str(port), str(rate), str(seconds)], check=True,
                                   capture_output=True, text=True, timeout=seconds + 30).stdout
        sent = int(sent_line.split()[1])  # and its stop datagrams after them
        done = time.monotonic()
        wait_for(lambda: queued(port) in (0, None), 30)
        drained = time.monotonic() - done
        delivered_after, dropped_after = udp_counters()
        cpu = cpu_seconds(receiver.pid) + sum(map(cpu_seconds, servers)) - cpu_before
        lost = dropped_after - dropped_before
        read = None
        if any(part.endswith("udp_bare.exe") for part in command):
            out, _ = receiver.communicate(timeout=60)
            figures = out.split()
            read = int(figures[figures.index("received") + 1])
        return {"sent": sent, "lost": lost, "shown": max(sent - lost, 0) if read is None else read,
                "drained": drained, "cpu": cpu,
                "delivered": delivered_after - delivered_before}
    finally:
        if receiver.poll() is None:
            receiver.send_signal(signal.SIGTERM)
            try:
                receiver.wait(timeout=10)
            except subprocess.TimeoutExpired:
                receiver.kill()
                receiver.wait()
        wait_for(lambda: queued(port) is None, 10)


def build(win_dir, out):
    os.makedirs(out, exist_ok=True)
    subprocess.run(["g++", "-std=c++17", "-O2", "-o", f"{out}/udp_sender",
                    f"{ROOT}/bench/winsock/udp_sender.cpp"], check=True)
    subprocess.run(["x86_64-w64-mingw32-g++-posix", "-std=c++17", "-O2", "-static", "-o",
                    f"{out}/udp_bare.exe", f"{ROOT}/bench/winsock/udp_bare.cpp", "-lws2_32"],
                   check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("build_win", nargs="?", default=os.path.join(ROOT, "build-win"))
    parser.add_argument("--rate", type=int, default=100000)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--exe", help="another Zarvio.exe to flood (default: BUILD_WIN_DIR's)")
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    build_dir, win_dir = os.path.abspath(args.build), os.path.abspath(args.build_win)
    if not args.inside:
        wine = shutil.which("wine") or shutil.which("wine64")
        os.execv(os.path.join(ROOT, "scripts", "in-netns"),
                 ["in-netns", sys.executable,
                  os.path.join(ROOT, "tests", "windows", "under_wine.py"),
                  "--prefix", os.path.join(win_dir, "wineprefix"), "--wine", wine, "--",
                  sys.executable, os.path.abspath(__file__), build_dir, win_dir,
                  "--rate", str(args.rate), "--seconds", str(args.seconds),
                  "--runs", str(args.runs), "--inside"]
                 + (["--exe", os.path.abspath(args.exe)] if args.exe else []))
    rate, seconds, runs = args.rate, args.seconds, args.runs
    out = os.path.join(win_dir, "terminal-flood")
    build(win_dir, out)
    pace = f"{out}/udp_sender"
    env = dict(os.environ)
    linux_env = dict(env, QT_QPA_PLATFORM="xcb")
    subjects = [
        ("Zarvio.exe (Wine)", [env["WINE"], args.exe or f"{win_dir}/tcpip/Zarvio.exe"], TERMINAL_PORT, env),
        ("bare loop (Wine)", [env["WINE"], f"{out}/udp_bare.exe", str(BARE_PORT),
                              str(int(seconds) + 60)], BARE_PORT, env),
        ("Zarvio (Linux)", [f"{build_dir}/tcpip/zarvio"], TERMINAL_PORT, linux_env),
    ]
    print("%d datagrams of 64 bytes a second for %g s, %d runs" % (rate, seconds, runs))
    print("%-20s %4s %9s %9s %8s %9s %8s" % ("receiver", "run", "sent", "shown", "lost",
                                             "drain s", "CPU s"))
    totals = {}
    for run in range(1, runs + 1):
        for name, command, port, subject_env in subjects:
            r = flood(command, port, pace, rate, seconds, subject_env)
            totals.setdefault(name, []).append(r)
            print("%-20s %4d %9d %9d %8d %9.2f %8.2f" % (name, run, r["sent"], r["shown"],
                                                         r["lost"], r["drained"], r["cpu"]),
                  flush=True)
    print()
    linux_cpu = sum(r["cpu"] for r in totals["Zarvio (Linux)"]) or 1
    for name, rows in totals.items():
        sent = sum(r["sent"] for r in rows)
        shown = sum(r["shown"] for r in rows)
        cpu = sum(r["cpu"] for r in rows)
        print("%-20s shown %6.2f %% of sent, CPU %.2f s, CPU / Linux's %.2f" %
              (name, 100.0 * shown / sent, cpu, cpu / linux_cpu))
    terminal, bare = totals["Zarvio.exe (Wine)"], totals["bare loop (Wine)"]
    ratios = [t["shown"] / max(b["shown"], 1) for t, b in zip(terminal, bare)]
    print("shown, Zarvio.exe / bare loop: %s (all runs %.2f)" %
          (" ".join("%.2f" % r for r in ratios),
           sum(t["shown"] for t in terminal) / max(sum(b["shown"] for b in bare), 1)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
