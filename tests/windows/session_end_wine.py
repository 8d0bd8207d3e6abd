#!/usr/bin/env python3
"""The end of the session for Zarvio.exe under Wine, with modal windows open.

The operator has chosen TCP and a client is connected. taskkill (a close asked of every
window of the program) while the save dialog asks whether to replace temp.txt, and the
session's end (wineboot --end-session) while the About box is open, each close the window:
the shut-down runs once (the socket layer is stopped once), the client sees its
connection end in order, the program ends with status 0, and temp.txt stays as it was.
Runs under under_wine.py (WINE, DISPLAY, WINEPREFIX set), in a private network namespace.
"""
import os
import subprocess
import sys
import tempfile
import time

from e2e_wine import (HEIGHT_DU, LOCAL_PORT, RADIO_TCP, SAVE_BUTTON, SEND_BOX, WIDTH_DU, Window,
                      connect, wait_for, xdotool)

CLEANUP = "CleanUp RetCode: 0"


def visible_windows(name, env):
    return set(xdotool("search", "--onlyvisible", "--name", name, env=env, check=False).split())


def shown_windows(env):
    """Every window of the display that is shown, menus too."""
    return set(xdotool("search", "--onlyvisible", "--class", ".", env=env, check=False).split())


def open_about_box(env, window, folder):
    # Wine's system menu has an "About Wine" item with the same mnemonic: wrap upwards.
    window.keys("alt+space")
    time.sleep(0.5)
    window.keys("Up", "Return")
    wait_for(lambda: visible_windows("关于 Zarvio", env), 10, "the About box")


def ask_to_replace_a_file(env, window, folder):
    with open(os.path.join(folder, "temp.txt"), "wb") as existing:
        existing.write(b"kept")
    window.click(SAVE_BUTTON)
    wait_for(lambda: xdotool("getactivewindow", env=env, check=False).strip() not in
             ("", window.id), 10, "the save dialog")
    time.sleep(0.5)
    with_dialog = shown_windows(env)
    # The dialog may open in the folder it saved to last: the name is typed with its folder.
    window.keys("ctrl+a")
    window.type("Z:" + os.path.join(folder, "temp.txt").replace("/", "\\"))
    # A dialog still being readied under load may miss the Return: it is pressed again
    # while no question has come.
    for attempt in range(4):
        window.keys("Return")
        try:
            wait_for(lambda: shown_windows(env) - with_dialog, 4,
                     "the question whether to replace temp.txt")
            break
        except AssertionError:
            if attempt == 3:
                raise
    time.sleep(0.3)


def open_context_menu(env, window, folder):
    before = shown_windows(env)
    x = round(SEND_BOX[0] * window.width / WIDTH_DU)
    y = round(SEND_BOX[1] * window.height / HEIGHT_DU)
    xdotool("mousemove", "--window", window.id, str(x), str(y), "click", "3", env=env)
    wait_for(lambda: shown_windows(env) - before, 10, "the send box's context menu")


def taskkill(env):
    done = subprocess.run([env["WINE"], "taskkill", "/IM", "Zarvio.exe"], env=env,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, ("taskkill", done.returncode, done.stdout, done.stderr)


def end_session(env):
    subprocess.run([env["WINE"], "wineboot", "--end-session"], env=env, check=True,
                   capture_output=True, timeout=60)


def run_case(program, opened_first, end):
    env = dict(os.environ, ZARVIO_TRACE="1")  # the trace lines on standard error too
    with tempfile.TemporaryDirectory(prefix="zarvio-session-end-") as folder:
        app = subprocess.Popen([env["WINE"], program], env=env, cwd=folder,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        client = None
        try:
            found = xdotool("search", "--sync", "--onlyvisible", "--name", "TenvaroTCP", env=env)
            window = Window(found.split()[0], env)
            xdotool("windowactivate", "--sync", window.id, env=env, check=False)
            time.sleep(0.5)
            window.click(RADIO_TCP)
            client = connect(LOCAL_PORT)
            time.sleep(0.5)  # taken by the terminal
            opened_first(env, window, folder)
            end(env)
            status = app.wait(timeout=20)
            trace = app.stderr.read().decode(errors="replace")
            assert status == 0, (status, trace)
            assert trace.count(CLEANUP) == 1, trace
            client.settimeout(5)
            assert client.recv(16) == b""  # an orderly end, not a reset
            if opened_first == ask_to_replace_a_file:
                with open(os.path.join(folder, "temp.txt"), "rb") as existing:
                    assert existing.read() == b"kept"  # not replaced
        finally:
            if client:
                client.close()
            if app.poll() is None:
                app.kill()
                app.wait()


def main():
    program = os.path.abspath(sys.argv[1])
    cases = [(ask_to_replace_a_file, taskkill), (open_context_menu, taskkill),
             (open_about_box, end_session)]
    passed = 0
    for opened_first, end in cases:
        print(end.__name__, "over", opened_first.__name__, flush=True)
        run_case(program, opened_first, end)
        passed += 1
    print(f"{passed} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
