#!/usr/bin/env python3
"""The built program as a screen reader reads it, through the accessibility bus (AT-SPI)
on a virtual display.

Every control that takes input is announced by the label beside it or by the caption of
its group, the address control's four fields by the address's label and their place
("远程IP: 第 1 段"), with no dots of their own, and UDP and TCP are radio buttons. Runs on a private session bus (dbus-run-session) inside a private network
namespace.
"""
import collections
import os
import sys
import time

from gi.repository import Gio, GLib

from virtual_display import program_on_display

# Role and name of the main window's controls that take input or are marked.
EXPECTED = collections.Counter([
    ("combo box", "本地IP选择:"),
    ("text", "本地端口:"),
    ("text", "远程端口:"),
    ("text", "发送周期"),
    ("text", "接收数据"),
    ("text", "发送数据"),
    ("list", "TCP 连接"),
    ("radio button", "UDP"),
    ("radio button", "TCP"),
    ("check box", "十六进制显示"),
    ("check box", "十六进制发送"),
    ("check box", "自动发送"),
])
TAKES_INPUT = {"combo box", "text", "list", "radio button", "check box"}
ADDRESS_NAME = "远程IP:"
ADDRESS_FIELDS = 4


def enable_accessibility():
    """Tells the session's programs that an assistive technology is listening."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                         GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def find_main_window(pyatspi, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "Zarvio":
                continue
            for window in app:
                if window is not None and window.name == "TenvaroTCP &UDP" and window.childCount:
                    return window
        time.sleep(0.2)
    raise AssertionError("the main window did not appear on the accessibility bus")


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def described(nodes):
    return [(n.getRoleName(), n.name) for n in nodes]


def check_controls(controls):
    seen = collections.Counter((role, name) for role, name in described(controls)
                               if role in TAKES_INPUT)
    if seen != EXPECTED:
        return f"controls: missing {dict(EXPECTED - seen)}, unexpected {dict(seen - EXPECTED)}"
    return None


def check_address(controls):
    """The address control carries the address's label and holds its four fields alone
    (no dots of their own), each named with the label and its place."""
    address = [c for c in controls if c.name == ADDRESS_NAME and c.childCount]
    parts = [p for a in address for p in children(a)]
    want = [("text", f"{ADDRESS_NAME} 第 {i} 段") for i in range(1, ADDRESS_FIELDS + 1)]
    if len(address) != 1 or described(parts) != want:
        return f"address control: {described(address)}, its parts {described(parts)}"
    return None


def check_combo_field(controls):
    """Where the operator types in the combo box, it is named as the box is."""
    fields = [f for c in controls if c.getRoleName() == "combo box" for f in children(c)
              if f.getRoleName() == "text"]
    if [f.name for f in fields] != ["本地IP选择:"]:
        return f"combo box's field: {described(fields)}"
    return None


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.environ["ZARVIO_BINARY"]
    enable_accessibility()
    import pyatspi  # after the bus is enabled

    with program_on_display(binary) as (app, _):
        window = find_main_window(pyatspi)
        checks = (check_controls, check_address, check_combo_field)
        failures = [failure for check in checks if (failure := check(children(window)))]
        app.terminate()
        app.wait(timeout=15)
        for failure in failures:
            print("FAILED:", failure)
        print(f"{len(checks) - len(failures)} passed, {len(failures)} failed")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
