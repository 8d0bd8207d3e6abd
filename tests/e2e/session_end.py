#!/usr/bin/env python3
"""The end of the session: SIGTERM, SIGINT and SIGHUP end the built program as "退出" does.

For each signal the operator has chosen TCP and a client is connected; the signal closes
the window, the shut-down runs once (the socket layer is stopped once), the client sees
its connection end in order and the program ends with status 0. The same holds with the
About box open over the window. A second signal while the first is still being handled
ends the program at once, without the shut-down. Each case runs on a virtual display of
its own, inside a private network namespace.
"""
import os
import signal
import socket
import subprocess
import sys
import time

from virtual_display import program_on_display

LOCAL_PORT = 7905
DIALOG_UNITS = (385, 347)  # the main window's size
TCP_RADIO_CENTRE = (76, 252)  # in dialog units
CLEANUP = "CleanUp RetCode: 0"


class DisplayLost(Exception):
    """The program could not reach the virtual display: the machine's, not the program's."""


def xdotool(*args, env):
    return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                          text=True, timeout=20).stdout


def query(*args, env):
    """What a query of the display prints; "" if it did not answer (a search on this
    display now and then never returns while a window is being made)."""
    try:
        return subprocess.run(list(args), env=env, capture_output=True, text=True,
                              timeout=3).stdout
    except subprocess.TimeoutExpired:
        return ""


def find_window(name, env, app, seconds=60):
    """The shown window of that name."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for window in query("xdotool", "search", "--name", name, env=env).split():
            if "IsViewable" in query("xwininfo", "-id", window, env=env):
                return window
        if app.poll() is not None:
            trace = app.stderr.read().decode(errors="replace")
            if "could not connect to display" in trace:
                raise DisplayLost(trace)
            raise AssertionError(f"ended with {app.returncode} before showing {name}: {trace}")
        time.sleep(0.1)
    raise AssertionError(f"no window {name} within {seconds} s")


def click_tcp(window, env):
    values = dict(line.split("=", 1)
                  for line in xdotool("getwindowgeometry", "--shell", window, env=env).split())
    x = int(values["WIDTH"]) * TCP_RADIO_CENTRE[0] // DIALOG_UNITS[0]
    y = int(values["HEIGHT"]) * TCP_RADIO_CENTRE[1] // DIALOG_UNITS[1]
    xdotool("mousemove", "--window", window, str(x), str(y), "click", "1", env=env)


def connect_client(seconds=10):
    deadline = time.monotonic() + seconds
    while True:
        try:
            return socket.create_connection(("127.0.0.1", LOCAL_PORT), timeout=5)
        except ConnectionRefusedError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def run_case(binary, check, *args):
    """check(app, env, window, *args) with the program on a display of its own; once more
    on a new one if the program could not reach the first."""
    for attempt in (1, 2):
        with program_on_display(binary, stderr=subprocess.PIPE, trace=True) as (app, env):
            try:
                window = find_window("TenvaroTCP", env, app)
            except DisplayLost as lost:
                if attempt == 2:
                    raise
                print("the display was lost, once more on a new one:", lost, flush=True)
                continue
            xdotool("windowfocus", "--sync", window, env=env)
            time.sleep(0.3)
            check(app, env, window, *args)
            return


def open_about_box(env, app):
    # The system menu (Alt+Space); its last item, reached upwards, is the About box.
    xdotool("key", "--clearmodifiers", "alt+space", env=env)
    time.sleep(0.3)
    xdotool("key", "Up", "Return", env=env)
    find_window("关于 Zarvio", env, app)


def check_shut_down(app, env, window, signo, about_box):
    click_tcp(window, env)
    client = connect_client()
    time.sleep(0.5)  # taken by the terminal
    if about_box:
        open_about_box(env, app)
    app.send_signal(signo)
    status = app.wait(timeout=15)
    trace = app.stderr.read().decode(errors="replace")
    assert status == 0, (status, trace)
    assert trace.count(CLEANUP) == 1, trace
    client.settimeout(5)
    assert client.recv(16) == b""  # an orderly end, not a reset
    client.close()


def check_second_signal_ends_at_once(app, env, window):
    # Both arrive before the first is handled.
    app.send_signal(signal.SIGSTOP)
    app.send_signal(signal.SIGTERM)
    app.send_signal(signal.SIGINT)
    app.send_signal(signal.SIGCONT)
    status = app.wait(timeout=5)
    trace = app.stderr.read().decode(errors="replace")
    assert status in (-signal.SIGTERM, -signal.SIGINT), (status, trace)
    assert CLEANUP not in trace, trace


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.environ["ZARVIO_BINARY"]
    cases = [(s, False) for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]
    cases.append((signal.SIGTERM, True))
    for signo, about_box in cases:
        print(signal.Signals(signo).name, "over the About box" if about_box else "", flush=True)
        run_case(binary, check_shut_down, signo, about_box)
    run_case(binary, check_second_signal_ends_at_once)
    print(f"{len(cases) + 1} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
