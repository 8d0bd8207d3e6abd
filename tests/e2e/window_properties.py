#!/usr/bin/env python3
"""The built program's windows as a desktop sees them, under a window manager (openbox)
on a virtual display.

The main window is an ordinary top-level window: type NORMAL, transient for nothing
(so it gets a taskbar entry), its caption, its icon in 16 and 32 pixels, a fixed size
(minimum = maximum), no maximising, centred on the screen; its system menu moves it.
Its class is the one its desktop entry names (StartupWMClass), whatever the command is
called. The About box and a message box are dialogs transient for the main window; the
message box's caption is "Zarvio", not the command's name. The trace lines stay off the
program's standard error (no ZARVIO_TRACE). Runs inside a private network namespace.
"""
import os
import re
import subprocess
import sys
import time

from virtual_display import SCREEN, start_xvfb

CENTRE_TOLERANCE = 40  # pixels: the window manager's frame is not part of the window
DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                             "tcpip", "resources", "org.zarvio.zarvio.desktop")


def run(*args, env):
    return subprocess.run(list(args), env=env, check=True, capture_output=True, text=True,
                          timeout=20).stdout


def wait_until(predicate, what, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def find_window(name, env):
    ids = run("xdotool", "search", "--sync", "--onlyvisible", "--name", name, env=env).split()
    return int(ids[0])


class Properties:
    """What xprop reports of one window."""

    def __init__(self, window, env):
        self.text = run("xprop", "-id", str(window), env=env)

    def atoms(self, name):
        match = re.search(rf"^{name}\(ATOM\) = (.*)$", self.text, re.M)
        return [a.strip() for a in match.group(1).split(",")] if match else []

    def transient_for(self):
        match = re.search(r"^WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", self.text,
                          re.M)
        return int(match.group(1), 16) if match else None

    def icon_sizes(self):
        return sorted({(int(w), int(h)) for w, h in
                       re.findall(r"Icon \((\d+) x (\d+)\)", self.text)})

    def size_hint(self, kind):
        match = re.search(rf"program specified {kind} size: (\d+) by (\d+)", self.text)
        return (int(match.group(1)), int(match.group(2))) if match else None

    def wm_class(self):
        match = re.search(r'^WM_CLASS\(STRING\) = "(.*)", "(.*)"$', self.text, re.M)
        return (match.group(1), match.group(2)) if match else None

    def name(self):
        match = re.search(r'^_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$', self.text, re.M)
        return match.group(1) if match else None


def desktop_entry_key(key):
    with open(DESKTOP_ENTRY, encoding="utf-8") as entry:
        for line in entry:
            if line.startswith(key + "="):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def geometry(window, env):
    out = run("xdotool", "getwindowgeometry", "--shell", str(window), env=env)
    values = dict(line.split("=", 1) for line in out.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def key(env, *names):
    for name in names:
        run("xdotool", "key", "--clearmodifiers", name, env=env)
        time.sleep(0.1)


def check_dialog_of(main, dialog, caption, env):
    props = Properties(dialog, env)
    assert props.name() == caption, props.name()
    assert "_NET_WM_WINDOW_TYPE_DIALOG" in props.atoms("_NET_WM_WINDOW_TYPE"), props.text
    assert props.transient_for() == main, (hex(main), props.text)
    assert "_NET_WM_STATE_MODAL" in props.atoms("_NET_WM_STATE"), props.text


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.environ["ZARVIO_BINARY"]
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("ZARVIO_TRACE", None)
    processes = [xvfb]
    app = None
    try:
        processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
            text=True).stdout, "openbox")

        app = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
        window = find_window("TenvaroTCP", env)
        wait_until(lambda: "_NET_WM_ICON" in Properties(window, env).text, "the icon")
        props = Properties(window, env)
        assert props.name() == "TenvaroTCP &UDP", props.name()
        assert props.atoms("_NET_WM_WINDOW_TYPE") == ["_NET_WM_WINDOW_TYPE_NORMAL"], props.text
        assert props.transient_for() is None, props.text
        assert props.wm_class() == (os.path.basename(binary),
                                    desktop_entry_key("StartupWMClass")), props.wm_class()
        assert props.icon_sizes() == [(16, 16), (32, 32)], props.icon_sizes()
        x, y, width, height = geometry(window, env)
        assert props.size_hint("minimum") == (width, height), props.text
        assert props.size_hint("maximum") == (width, height), props.text
        allowed = props.atoms("_NET_WM_ALLOWED_ACTIONS")
        assert "_NET_WM_ACTION_MINIMIZE" in allowed, allowed
        assert "_NET_WM_ACTION_MAXIMIZE_HORZ" not in allowed, allowed
        assert "_NET_WM_ACTION_RESIZE" not in allowed, allowed
        assert abs(x + width // 2 - SCREEN[0] // 2) <= CENTRE_TOLERANCE, (x, width)
        assert abs(y + height // 2 - SCREEN[1] // 2) <= CENTRE_TOLERANCE, (y, height)

        # The system menu opens with a right-click on the background (left of "保存",
        # between the two groups). Its "移动" has the window manager move the window
        # with the mouse until a click.
        def system_menu():
            run("xdotool", "windowfocus", "--sync", str(window), env=env)
            run("xdotool", "mousemove", "--window", str(window), str(width // 2),
                str(height // 2), "click", "3", env=env)
            time.sleep(0.3)

        system_menu()
        key(env, "m")
        pointer = (x + width // 2, y + height // 2)
        for step in range(1, 5):
            run("xdotool", "mousemove", str(pointer[0] - 30 * step), str(pointer[1] - 20 * step),
                env=env)
            time.sleep(0.05)
        run("xdotool", "click", "1", env=env)
        # It follows the pointer; where the move starts may be off by the frame's size.
        def moved():
            new_x, new_y = geometry(window, env)[:2]
            return abs(new_x - (x - 120)) <= 25 and abs(new_y - (y - 80)) <= 25
        wait_until(moved, "the window to follow the pointer")

        # The About box, from the same menu.
        system_menu()
        key(env, "a")
        about = find_window("关于 Zarvio", env)
        check_dialog_of(window, about, "关于 Zarvio", env)
        key(env, "Escape")
        wait_until(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "关于 Zarvio"], env=env,
            capture_output=True).returncode != 0, "the About box to close")

        # A message box: a remote port that is no number (four Tabs from "退出").
        run("xdotool", "windowfocus", "--sync", str(window), env=env)
        key(env, "Tab", "Tab", "Tab", "Tab", "x")
        box = find_window("Zarvio", env)
        assert box != window
        check_dialog_of(window, box, "Zarvio", env)
        key(env, "Return")
        time.sleep(0.3)

        # Set right again, then Enter in the field presses "退出".
        key(env, "ctrl+a", "1", "Return")
        status = app.wait(timeout=15)
        trace = app.stderr.read().decode(errors="replace")
        assert status == 0, (status, trace)
        assert "RetCode" not in trace, trace  # the trace is not the operator's, by default
        print("1 passed, 0 failed")
        return 0
    finally:
        if app and app.poll() is None:
            app.kill()
            app.wait()
        for process in reversed(processes):
            process.terminate()
            process.wait()


if __name__ == "__main__":
    sys.exit(main())
