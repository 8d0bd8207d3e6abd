#!/usr/bin/env python3
"""Start-up of Zarvio.exe under Wine beside a bare Win32 window program that does what the
terminal does at start (bench/winsock/bare_window.cpp: a dialog with an edit box that binds
the same UDP port), each started with the wine server already running and with it cold.

    bench/wine_startup.py [BUILD_DIR BUILD_WIN_DIR]

BUILD_DIR holds the Linux build's bench_startup, which starts the programs and watches
their windows appear on the display (make bench: build-bench); BUILD_WIN_DIR the Windows
build (make windows); not while the Windows build's tests run (they share its Wine
prefix). Runs bench_startup under tests/windows/under_wine.py, inside a private network
namespace (scripts/in-netns), and prints its tables, the ratios and the targets.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "winsock"))
import winebench  # noqa: E402


def main():
    args = winebench.arguments(seconds=0).parse_args()
    build_dir, win_dir = winebench.inside(__file__, args)
    bench = os.path.join(build_dir, "bench", "bench_startup")
    sys.stdout.flush()
    os.execve(bench, [bench, "--wine", os.environ["WINE"],
                      os.path.join(win_dir, "tcpip", "Zarvio.exe"),
                      os.path.join(win_dir, "bench", "winsock", "bare_window.exe")],
              dict(os.environ, QT_QPA_PLATFORM="xcb"))


if __name__ == "__main__":
    main()
