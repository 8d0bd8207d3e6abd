#!/usr/bin/env python3
"""The end of the session: SIGTERM, SIGINT and SIGHUP end the built program as "退出" does.

For each signal the operator has chosen TCP and a client is connected; the signal closes
the window, the shut-down runs once (the socket layer is stopped once), the client sees
its connection end in order and the program ends with status 0. The same holds with the
About box open over the window, with the save dialog asking whether to replace a file
(the file stays as it was), with the address list dropped or a context menu open, and
when SIGTERM and SIGHUP come together, as at a log-out. The same signal twice, before the
first is handled, ends the program at once, without the shut-down. Each case runs on a virtual display of its own, in a folder of its own,
inside a private network namespace.
"""
import ctypes
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

from virtual_display import program_on_display

LOCAL_PORT = 7905
DIALOG_UNITS = (385, 347)  # the main window's size
TCP_RADIO_CENTRE = (76, 252)  # in dialog units
SAVE_CENTRE = (349, 178)
LOCAL_IP_ARROW = (90, 57)
SEND_BOX_CENTRE = (248, 264)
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


def click(window, centre, env, button="1"):
    values = dict(line.split("=", 1)
                  for line in xdotool("getwindowgeometry", "--shell", window, env=env).split())
    x = int(values["WIDTH"]) * centre[0] // DIALOG_UNITS[0]
    y = int(values["HEIGHT"]) * centre[1] // DIALOG_UNITS[1]
    xdotool("mousemove", "--window", window, str(x), str(y), "click", button, env=env)


def shown_windows(env):
    """Every window of the display that is shown, popups too."""
    return set(query("xdotool", "search", "--onlyvisible", "--class", ".", env=env).split())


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
    """check(app, env, window, *args) with the program on a display of its own, started in
    an empty folder; once more on a new display if the program could not reach the first."""
    for attempt in (1, 2):
        with tempfile.TemporaryDirectory(prefix="zarvio-session-end-") as folder, \
                program_on_display(binary, stderr=subprocess.PIPE, cwd=folder,
                                   trace=True) as (app, env):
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


def open_about_box(app, env, window):
    # The system menu (Alt+Space); its last item, reached upwards, is the About box.
    xdotool("key", "--clearmodifiers", "alt+space", env=env)
    time.sleep(0.3)
    xdotool("key", "Up", "Return", env=env)
    find_window("关于 Zarvio", env, app)


def drop_address_list(app, env, window):
    click(window, LOCAL_IP_ARROW, env)
    wait_for_new_window({window}, env)


def open_context_menu(app, env, window):
    click(window, SEND_BOX_CENTRE, env, button="3")
    wait_for_new_window({window}, env)


def proposed_file(app):
    """The file that the save dialog proposes: temp.txt in the program's folder."""
    return os.path.join(os.readlink(f"/proc/{app.pid}/cwd"), "temp.txt")


def ask_to_replace_a_file(app, env, window):
    """The save dialog, then its question whether to replace the temp.txt there."""
    with open(proposed_file(app), "wb") as existing:
        existing.write(b"kept")
    click(window, SAVE_CENTRE, env)
    dialog = wait_for_new_window({window}, env)
    xdotool("windowfocus", "--sync", dialog, env=env)
    time.sleep(0.3)
    xdotool("key", "Return", env=env)  # takes the proposed temp.txt
    question = wait_for_new_window({window, dialog}, env)
    assert xdotool("getwindowname", question, env=env) == \
        xdotool("getwindowname", dialog, env=env), "not the save dialog's question"


def wait_for_new_window(known, env, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        new = shown_windows(env) - known
        if new:
            time.sleep(0.3)  # mapped; now taking keys
            return new.pop()
        time.sleep(0.1)
    raise AssertionError(f"no new window within {seconds} s")


def send_together(app, *signals):
    """The signals, each to the process as a whole, all before the program handles any."""
    app.send_signal(signal.SIGSTOP)
    for signo in signals:
        app.send_signal(signo)
    app.send_signal(signal.SIGCONT)


def check_shut_down(app, env, window, signals, opened_first):
    click(window, TCP_RADIO_CENTRE, env)
    client = connect_client()
    time.sleep(0.5)  # taken by the terminal
    if opened_first:
        opened_first(app, env, window)
    saved = proposed_file(app)
    send_together(app, *signals)
    status = app.wait(timeout=15)
    trace = app.stderr.read().decode(errors="replace")
    assert status == 0, (status, trace)
    assert trace.count(CLEANUP) == 1, trace
    client.settimeout(5)
    assert client.recv(16) == b""  # an orderly end, not a reset
    client.close()
    if opened_first == ask_to_replace_a_file:
        with open(saved, "rb") as existing:
            assert existing.read() == b"kept"  # not replaced


def check_same_signal_twice_ends_at_once(app, env, window):
    # Ctrl+C twice: one SIGINT to the process, one to its main thread (the system keeps one
    # of each pending), before the first is handled.
    libc = ctypes.CDLL(None, use_errno=True)
    app.send_signal(signal.SIGSTOP)
    app.send_signal(signal.SIGINT)
    assert libc.tgkill(app.pid, app.pid, signal.SIGINT) == 0, os.strerror(ctypes.get_errno())
    app.send_signal(signal.SIGCONT)
    status = app.wait(timeout=5)
    trace = app.stderr.read().decode(errors="replace")
    assert status == -signal.SIGINT, (status, trace)
    assert CLEANUP not in trace, trace


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.environ["ZARVIO_BINARY"]
    cases = [((signo,), None) for signo in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]
    cases += [((signal.SIGTERM,), open_about_box),
              ((signal.SIGTERM,), ask_to_replace_a_file),
              ((signal.SIGTERM,), drop_address_list),
              ((signal.SIGTERM,), open_context_menu),
              ((signal.SIGTERM, signal.SIGHUP), None)]
    passed = 0
    for signals, opened_first in cases:
        print(" and ".join(signal.Signals(signo).name for signo in signals),
              "over " + opened_first.__name__ if opened_first else "", flush=True)
        run_case(binary, check_shut_down, signals, opened_first)
        passed += 1
    print("SIGINT twice", flush=True)
    run_case(binary, check_same_signal_twice_ends_at_once)
    passed += 1
    print(f"{passed} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
