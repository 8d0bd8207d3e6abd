#!/usr/bin/env python3
"""A long line pasted into the send box of Zarvio.exe under Wine, beside the same paste into
the system's own multi-line edit of the same styles in a bare window under the same Wine.

    bench/wine_paste.py [BUILD_DIR BUILD_WIN_DIR] [--runs R] [--lengths N,N,...]

BUILD_WIN_DIR holds the Windows build (make windows), with bench/winsock's bare_edit.exe and
paste_into.exe; not while the Windows build's tests run (they share its Wine prefix). Runs
itself under tests/windows/under_wine.py, inside a private network namespace. In each run
both programs are started afresh; bench/winsock/paste_into.exe puts a line of letters
without a space on the clipboard and sends the edit box WM_PASTE, as Ctrl+V does, then times
until the paste returned, until the window has painted it and answers again, and one more
character typed at the line's end. Wine's edit lays a line without a space out in time that
grows with the line's square, so the default lengths are those one run of both takes within
the 280 s that tests/windows/under_wine.py allows (65,507 characters take about half a
minute there; a million would take hours).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "winsock"))
import winebench  # noqa: E402

SEND_BOX = 1010
ZARVIO = "Zarvio.exe (Wine)"
BARE = "bare edit (Wine)"


def paste(program, caption, lengths, paster, env):
    """One run: program started, each length pasted; {length: values}."""
    subject = subprocess.Popen(program, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        out = subprocess.run([env["WINE"], paster, caption, str(SEND_BOX)]
                             + [str(n) for n in lengths], env=env, check=True,
                             capture_output=True, text=True, timeout=3600).stdout
    finally:
        winebench.stop(subject)
    results = {}
    for line in out.split("\n"):
        fields = line.split()
        if len(fields) == 5:
            length = int(fields[0])
            results[length] = {"paste": float(fields[1]), "answered": float(fields[2]),
                               "typed": float(fields[3]), "held": int(fields[4]),
                               "whole": int(fields[4]) == length + 1}
    return results


def main():
    parser = winebench.arguments(seconds=0)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--lengths", default="1000,10000,30000,65507")
    args = parser.parse_args()
    build_dir, win_dir = winebench.inside(
        __file__, args, ["--runs", args.runs, "--lengths", args.lengths])
    lengths = [int(n) for n in args.lengths.split(",")]
    env = dict(os.environ)
    paster = f"{win_dir}/bench/winsock/paste_into.exe"
    subjects = [(ZARVIO, [env["WINE"], f"{win_dir}/tcpip/Zarvio.exe"], "TenvaroTCP &UDP"),
                (BARE, [env["WINE"], f"{win_dir}/bench/winsock/bare_edit.exe"], "bare edit")]
    samples = []
    for run in range(1, args.runs + 1):
        for name, program, caption in subjects:
            for length, values in paste(program, caption, lengths, paster, env).items():
                samples.append(dict(values, contender=f"{name}, {length:,}", run=run))
    winebench.print_rounds(
        "A line of letters without a space pasted (WM_PASTE from the clipboard) into the send "
        "box: ms until the paste returned, until the window painted it and answers, and one "
        "more character typed at the line's end; whole: the box holds the line and the "
        "character",
        samples,
        [("paste ms", "paste", "{:.1f}"), ("answered ms", "answered", "{:.1f}"),
         ("typed ms", "typed", "{:.1f}"), ("held", "held", "{:,}"), ("whole", "whole", "{}")])
    for length in lengths:
        ours = [s for s in samples if s["contender"] == f"{ZARVIO}, {length:,}"]
        bare = {s["run"]: s for s in samples if s["contender"] == f"{BARE}, {length:,}"}
        ratios = ["%.2f" % (s["answered"] / bare[s["run"]]["answered"])
                  for s in ours if s["run"] in bare and bare[s["run"]]["answered"] > 0]
        print("%s characters: Zarvio.exe / bare edit, until answered: %s"
              % (f"{length:,}", " ".join(ratios)))
    if any(not s["whole"] for s in samples):
        print("PROBLEM: a box did not hold the whole line")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
