#!/usr/bin/env python3
"""UDP flood through the socket layer: the same paced sender (native Linux) against the
same small receiver program built on each system's layer, on Linux and under Wine, and a
bare Windows Sockets loop under Wine as the baseline; three runs each, in a private network
namespace, with the Windows build's Wine prefix (tests/windows/under_wine.py).

    bench/winsock/flood.py [BUILD_DIR BUILD_WIN_DIR] [--rate N] [--seconds S]

BUILD_DIR holds the Linux build (make build), BUILD_WIN_DIR the Windows build (make
windows). Not while the Windows build's tests run: they share the prefix.
"""
import os
import subprocess
import time

import winebench
from winebench import HERE, MINGW, ROOT

PORT = 47900
RUNS = 3
BARE = "Wine, bare Winsock loop"


def build(build_dir, win_dir, out):
    winebench.build_sender_and_bare_loop(out)
    qt = subprocess.run(["pkg-config", "--cflags", "--libs", "Qt6Core"], check=True,
                        capture_output=True, text=True).stdout.split()
    subprocess.run(["g++", "-std=c++17", "-O2", "-fPIC", f"-I{ROOT}/platform/include", "-o",
                    f"{out}/udp_receiver", f"{HERE}/udp_receiver.cpp",
                    f"{build_dir}/platform/libplatform_net.a",
                    f"{build_dir}/platform/libplatform_core.a"] + qt, check=True)
    subprocess.run([MINGW, "-std=c++17", "-O2", "-static", f"-I{ROOT}/platform/include",
                    f"-I{ROOT}/tests/platform/net", "-o", f"{out}/udp_receiver.exe",
                    f"{HERE}/udp_receiver.cpp", f"{ROOT}/tests/platform/net/windows/Pump.cpp",
                    f"{win_dir}/platform/winsock/libplatform_net.a",
                    f"{win_dir}/platform/libplatform_core.a", "-lws2_32", "-liphlpapi",
                    "-luser32"], check=True)


def one_run(receiver, sender, rate, seconds, wineserver):
    server_before = winebench.cpu_seconds(wineserver) if wineserver else 0.0
    proc = subprocess.Popen(receiver + [str(PORT), str(int(seconds) + 30)],
                            stdout=subprocess.PIPE, text=True)
    if proc.stdout.readline().strip() != "ready":
        raise SystemExit("receiver did not start")
    sent = subprocess.run([sender, str(PORT), str(rate), str(seconds)], check=True,
                          capture_output=True, text=True).stdout.split()
    figures = proc.stdout.readline().split()
    socket = winebench.udp_socket(PORT)
    proc.wait(timeout=30)
    server = (winebench.cpu_seconds(wineserver) - server_before) if wineserver else 0.0
    got = dict(zip(figures[::2], figures[1::2]))
    r = {"sent": int(sent[1]), "received": int(got["received"]), "cpu": float(got["cpu"]),
         "server": server, "drops": str(socket["drops"] if socket else None)}
    r["lost"] = r["sent"] - r["received"]
    r["per"] = (r["cpu"] + server) / max(r["received"], 1) * 1e6
    r["check"] = "" if got["stopped"] == "1" and not int(got["outoforder"]) else "(!)"
    return r


def main():
    args = winebench.arguments(seconds=3.0).parse_args()
    build_dir, win_dir = winebench.inside(__file__, args)

    out = os.path.join(win_dir, "flood")
    build(build_dir, win_dir, out)
    wine = os.environ["WINE"]  # and WINEPREFIX, set by under_wine.py
    server = subprocess.Popen(["wineserver", "-f", "-p"])  # ours: its time is Wine's too
    time.sleep(0.5)
    try:
        samples = winebench.run_rounds(RUNS, [
            (system, lambda run, receiver=receiver, wineserver=wineserver: one_run(
                receiver, f"{out}/udp_sender", args.rate, args.seconds, wineserver))
            for system, receiver, wineserver in (
                ("Linux", [f"{out}/udp_receiver"], None),
                (BARE, [wine, f"{out}/udp_bare.exe"], server.pid),
                ("Wine", [wine, f"{out}/udp_receiver.exe"], server.pid))])
    finally:
        subprocess.run(["wineserver", "-k"])
        server.wait(timeout=10)

    winebench.print_rounds(
        f"UDP flood, {args.rate}/s for {args.seconds:g} s, 64-byte datagrams, "
        "one 1024-byte ReceiveFrom per notification", samples,
        [("sent", "sent", "{:d}"), ("received", "received", "{:d}"), ("lost", "lost", "{:d}"),
         ("kernel drops", "drops", "{}"), ("receiver cpu s", "cpu", "{:.3f}"),
         ("wineserver cpu s", "server", "{:.3f}"), ("µs cpu/datagram", "per", "{:.2f}"),
         ("note", "check", "{}")])
    systems = ("Linux", BARE, "Wine")
    per = {s: winebench.median(samples, s, "per") for s in systems}
    got = {s: winebench.median(samples, s, "received") for s in systems}
    print("median cpu per datagram: " + ", ".join(f"{s} {v:.2f} µs" for s, v in per.items()))
    print(f"ratio Wine/Linux (cpu per datagram): {per['Wine'] / per['Linux']:.1f}; "
          f"layer/bare loop under Wine: cpu {per['Wine'] / per[BARE]:.2f}, "
          f"received {got['Wine'] / max(got[BARE], 1):.2f}")


if __name__ == "__main__":
    main()
