#!/usr/bin/env python3
"""UDP flood through the socket layer: the same paced sender (native Linux) against the
same small receiver program built on each system's layer, on Linux and under Wine, and a
bare Windows Sockets loop under Wine as the baseline; three runs each, in a private network
namespace, with the Windows build's Wine prefix (tests/windows/under_wine.py).

    bench/winsock/flood.py [BUILD_DIR BUILD_WIN_DIR] [--rate N] [--seconds S]

BUILD_DIR holds the Linux build (make build), BUILD_WIN_DIR the Windows build (make
windows). Not while the Windows build's tests run: they share the prefix.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.join(ROOT, "bench", "winsock")
PORT = 47900
TICKS = os.sysconf("SC_CLK_TCK")


def run(command, **kw):
    subprocess.run(command, check=True, **kw)


def build(build_dir, win_dir, out):
    os.makedirs(out, exist_ok=True)
    run(["g++", "-std=c++17", "-O2", "-o", f"{out}/udp_sender", f"{HERE}/udp_sender.cpp"])
    qt = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Core"], check=True,
                        capture_output=True, text=True).stdout.split()
    run(["g++", "-std=c++17", "-O2", "-fPIC", f"-I{ROOT}/platform/include", "-o",
         f"{out}/udp_receiver", f"{HERE}/udp_receiver.cpp",
         f"{build_dir}/platform/libplatform_net.a", f"{build_dir}/platform/libplatform_core.a"]
        + qt)
    run(["x86_64-w64-mingw32-g++-posix", "-std=c++17", "-O2", "-static",
         f"-I{ROOT}/platform/include", f"-I{ROOT}/tests/windows/net", "-o",
         f"{out}/udp_receiver.exe", f"{HERE}/udp_receiver.cpp",
         f"{ROOT}/tests/windows/net/Pump.cpp",
         f"{win_dir}/platform/winsock/libplatform_net.a",
         f"{win_dir}/platform/libplatform_core.a", "-lws2_32", "-liphlpapi", "-luser32"])
    run(["x86_64-w64-mingw32-g++-posix", "-std=c++17", "-O2", "-static", "-o",
         f"{out}/udp_bare.exe", f"{HERE}/udp_bare.cpp", "-lws2_32"])


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def udp_drops(port):
    with open("/proc/net/udp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            if int(fields[1].split(":")[1], 16) == port:
                return int(fields[-1])
    return None


def one_run(receiver, sender, rate, seconds, wineserver):
    server_before = cpu_seconds(wineserver) if wineserver else 0.0
    proc = subprocess.Popen(receiver + [str(PORT), str(int(seconds) + 30)],
                            stdout=subprocess.PIPE, text=True)
    if proc.stdout.readline().strip() != "ready":
        raise SystemExit("receiver did not start")
    sent = subprocess.run([sender, str(PORT), str(rate), str(seconds)], check=True,
                          capture_output=True, text=True).stdout.split()
    figures = proc.stdout.readline().split()
    drops = udp_drops(PORT)
    proc.wait(timeout=30)
    server = (cpu_seconds(wineserver) - server_before) if wineserver else 0.0
    got = dict(zip(figures[::2], figures[1::2]))
    return {"sent": int(sent[1]), "received": int(got["received"]),
            "outoforder": int(got["outoforder"]), "cpu": float(got["cpu"]),
            "server": server, "drops": drops, "stopped": got["stopped"] == "1"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("build_win", nargs="?", default=os.path.join(ROOT, "build-win"))
    parser.add_argument("--rate", type=int, default=100000)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    build_dir, win_dir = os.path.abspath(args.build), os.path.abspath(args.build_win)
    if not args.inside:
        wine = shutil.which("wine") or shutil.which("wine64")
        os.execv(os.path.join(ROOT, "scripts", "in-netns"),
                 ["in-netns", sys.executable, os.path.join(ROOT, "tests", "windows", "under_wine.py"),
                  "--prefix", os.path.join(win_dir, "wineprefix"), "--wine", wine, "--",
                  sys.executable, os.path.abspath(__file__), build_dir, win_dir,
                  "--rate", str(args.rate), "--seconds", str(args.seconds), "--inside"])

    out = os.path.join(win_dir, "flood")
    build(build_dir, win_dir, out)
    wine = os.environ["WINE"]  # and WINEPREFIX, set by under_wine.py
    server = subprocess.Popen(["wineserver", "-f", "-p"])  # ours: its time is Wine's too
    time.sleep(0.5)
    rows = []
    try:
        for system, receiver, wineserver in (
                ("Linux", [f"{out}/udp_receiver"], None),
                ("Wine, bare Winsock loop", [wine, f"{out}/udp_bare.exe"], server.pid),
                ("Wine", [wine, f"{out}/udp_receiver.exe"], server.pid)):
            for attempt in range(3):
                r = one_run(receiver, f"{out}/udp_sender", args.rate, args.seconds, wineserver)
                r["system"], r["run"] = system, attempt + 1
                rows.append(r)
    finally:
        subprocess.run(["wineserver", "-k"])
        server.wait(timeout=10)

    print(f"\nUDP flood, {args.rate}/s for {args.seconds:g} s, 64-byte datagrams, "
          "one 1024-byte ReceiveFrom per notification")
    print(f"{'system':23} {'run':>3} {'sent':>8} {'received':>8} {'lost':>7} {'kernel drops':>12} "
          f"{'receiver cpu s':>14} {'wineserver cpu s':>16} {'µs cpu/datagram':>15}")
    totals = {}
    for r in rows:
        lost = r["sent"] - r["received"]
        cpu = r["cpu"] + r["server"]
        per = cpu / max(r["received"], 1) * 1e6
        totals.setdefault(r["system"], []).append(per)
        print(f"{r['system']:23} {r['run']:>3} {r['sent']:>8} {r['received']:>8} {lost:>7} "
              f"{str(r['drops']):>12} {r['cpu']:>14.3f} {r['server']:>16.3f} {per:>15.2f}"
              + ("" if r["stopped"] and not r["outoforder"] else "  (!)"))
    median = {system: sorted(values)[1] for system, values in totals.items()}
    got = {system: sorted(r["received"] for r in rows if r["system"] == system)[1]
           for system in totals}
    print("median cpu per datagram: " + ", ".join(f"{s} {v:.2f} µs" for s, v in median.items()))
    print(f"ratio Wine/Linux (cpu per datagram): {median['Wine'] / median['Linux']:.1f}; "
          f"layer/bare loop under Wine: cpu {median['Wine'] / median['Wine, bare Winsock loop']:.2f}, "
          f"received {got['Wine'] / max(got['Wine, bare Winsock loop'], 1):.2f}")


if __name__ == "__main__":
    main()
