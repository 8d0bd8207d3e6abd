#!/usr/bin/env python3
"""Runs a command of the Windows build's tests under Wine, on a virtual display.

    under_wine.py --prefix DIR --wine WINE [--env NAME=PATH]... -- COMMAND...

The Wine prefix DIR is made once (wineboot), by whichever run comes first. A COMMAND
that is a Windows program runs under Wine; any other runs as it is, with WINE, DISPLAY
and WINEPREFIX set so that it can start Windows programs itself. Values given with
--env are paths, handed over in Windows' form (Z:\\...). Every Wine process of the
prefix is ended afterwards.
"""
import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import time

# The prefix is Wine's own, as a fresh installation has it: no font substitutes (Wine
# has no 宋体, and the program picks an installed face with the Chinese characters).
# A prefix made another way by an earlier version is made again.
PREFIX_KIND = "fresh, no font substitutes\n"


# The window manager only focuses and raises; it binds no key, so that every key (Alt+Space
# for the system menu too) reaches the program.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
"""


def free_display():
    for n in range(150, 260):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free display")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_prefix(prefix, wine, env):
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    with open(prefix + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        done = os.path.join(prefix, ".zarvio-ready")
        if os.path.exists(done):
            with open(done) as made:
                if made.read() == PREFIX_KIND:
                    return
            subprocess.run(["wineserver", "-k"], env=env, timeout=60)
            shutil.rmtree(prefix)
        wineboot = os.path.join(os.path.dirname(wine), "wineboot")
        subprocess.run([wineboot if os.path.exists(wineboot) else "wineboot", "--init"],
                       env=env, check=True, timeout=240,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, timeout=120)
        with open(done, "w") as made:
            made.write(PREFIX_KIND)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    wm = None
    env = dict(os.environ, DISPLAY=f":{display}", WINEPREFIX=os.path.abspath(args.prefix),
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", WINE=args.wine)
    for item in args.env:
        name, _, value = item.partition("=")
        env[name] = windows_path(value)
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                break
            time.sleep(0.05)
        # Wine waits for a window manager's answer when it maps and unmaps a window.
        config = os.path.join(os.path.dirname(env["WINEPREFIX"]), "openbox-rc.xml")
        with open(config, "w") as out:
            out.write(OPENBOX_CONFIG)
        wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        make_prefix(env["WINEPREFIX"], args.wine, env)
        if command[0].lower().endswith(".exe"):
            command = [args.wine] + command
        return subprocess.run(command, env=env, timeout=280).returncode
    finally:
        subprocess.run(["wineserver", "-k"], env=env, timeout=60)
        subprocess.run(["wineserver", "-w"], env=env, timeout=60)
        if wm:
            wm.terminate()
            wm.wait()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
