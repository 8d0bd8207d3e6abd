"""What the benchmarks under Wine share: running again inside a private network namespace
with the Windows build's Wine prefix, the paced sender and the bare Windows Sockets loop,
figures of processes and sockets, and the rounds with their table.

Each round runs every contender once, in order, so that a busy moment of the machine falls
on all of them alike; the table has a row per contender and round, and beside it each ratio
to the reference contender of the same round.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.join(ROOT, "bench", "winsock")
TICKS = os.sysconf("SC_CLK_TCK")
MINGW = "x86_64-w64-mingw32-g++-posix"


def arguments(seconds):
    """The options both take: BUILD_DIR and BUILD_WIN_DIR, --rate, --seconds."""
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("build_win", nargs="?", default=os.path.join(ROOT, "build-win"))
    parser.add_argument("--rate", type=int, default=100000)
    parser.add_argument("--seconds", type=float, default=seconds)
    parser.add_argument("--inside", action="store_true", help=argparse.SUPPRESS)
    return parser


def inside(script, args, options=()):
    """BUILD_DIR and BUILD_WIN_DIR, once script runs in a private network namespace
    (scripts/in-netns) under tests/windows/under_wine.py with BUILD_WIN_DIR's prefix; until
    then it starts script there again, with options after its own."""
    build_dir, win_dir = os.path.abspath(args.build), os.path.abspath(args.build_win)
    if not args.inside:
        wine = shutil.which("wine") or shutil.which("wine64")
        os.execv(os.path.join(ROOT, "scripts", "in-netns"),
                 ["in-netns", sys.executable,
                  os.path.join(ROOT, "tests", "windows", "under_wine.py"),
                  "--prefix", os.path.join(win_dir, "wineprefix"), "--wine", wine, "--",
                  sys.executable, os.path.abspath(script), build_dir, win_dir,
                  "--rate", str(args.rate), "--seconds", str(args.seconds), "--inside"]
                 + [str(option) for option in options])
    return build_dir, win_dir


def build_sender_and_bare_loop(out):
    """The paced sender (Linux, native) and the bare loop (Windows) in out."""
    os.makedirs(out, exist_ok=True)
    subprocess.run(["g++", "-std=c++17", "-O2", "-o", f"{out}/udp_sender",
                    f"{HERE}/udp_sender.cpp"], check=True)
    subprocess.run([MINGW, "-std=c++17", "-O2", "-static", f"-I{ROOT}/tests/platform/net", "-o",
                    f"{out}/udp_bare.exe", f"{HERE}/udp_bare.cpp",
                    f"{ROOT}/tests/platform/net/windows/Pump.cpp", "-lws2_32", "-luser32"], check=True)


def stop(process):
    """Ends a program it started: SIGTERM, and a kill if it has not ended within 10 s."""
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def cpu_seconds(pid):
    """User and system time of a process so far; 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except OSError:
        return 0.0


def udp_socket(port):
    """The UDP socket bound to port: the bytes in its receive queue and the datagrams it
    dropped for want of room; None while there is none."""
    with open("/proc/net/udp") as table:
        for line in list(table)[1:]:
            fields = line.split()
            if int(fields[1].split(":")[1], 16) == port:
                return {"queued": int(fields[4].split(":")[1], 16), "drops": int(fields[-1])}
    return None


def run_rounds(rounds, contenders):
    """contenders: (name, measure) pairs, measure(round) giving a dict of values. Returns
    the samples: each a dict of the values with "contender" and "run"."""
    samples = []
    for run in range(1, rounds + 1):
        for name, measure in contenders:
            samples.append(dict(measure(run), contender=name, run=run))
    return samples


def values(samples, contender, key):
    return [s[key] for s in samples if s["contender"] == contender]


def median(samples, contender, key):
    return statistics.median(values(samples, contender, key))


def ratio(samples, sample, key, reference):
    """sample's value / the reference contender's in the same run; None without one."""
    for other in samples:
        if other["contender"] == reference and other["run"] == sample["run"] and other[key]:
            return sample[key] / other[key]
    return None


def print_rounds(title, samples, columns, ratios=()):
    """columns: (heading, key, format) triples, format as str.format's ("{:.2f}");
    ratios: (heading, key, reference) triples, printed with two decimals."""
    headings = ["contender", "run"] + [c[0] for c in columns] + [r[0] for r in ratios]
    rows = []
    for sample in samples:
        row = [sample["contender"], str(sample["run"])]
        row += [fmt.format(sample[key]) for _, key, fmt in columns]
        for _, key, reference in ratios:
            value = ratio(samples, sample, key, reference)
            row.append("-" if value is None else "%.2f" % value)
        rows.append(row)
    widths = [max(len(r[c]) for r in rows + [headings]) for c in range(len(headings))]

    def line(row):
        return "|" + "".join(" " + (cell.ljust(w) if c == 0 else cell.rjust(w)) + " |"
                             for c, (cell, w) in enumerate(zip(row, widths)))

    print("\n%s\n" % title)
    print(line(headings))
    print("|" + "".join((" :" + "-" * (w - 1) + " |") if c == 0 else (" " + "-" * (w - 1) + ": |")
                        for c, w in enumerate(widths)))
    for row in rows:
        print(line(row))
    print(flush=True)
