#!/usr/bin/env python3
"""The built program as an operator runs it: on a virtual display, driven by keys.

A peer sends the terminal a datagram; the operator types a reply into the send box and
presses "发送"; the peer gets the reply; the operator presses "退出" and the program
ends with status 0. Runs inside a private network namespace, where the program's first
local address is 127.0.0.1.
"""
import os
import socket
import subprocess
import sys
import time

from virtual_display import program_on_display

LOCAL_PORT = 7905


def xdotool(*args, env):
    return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                          text=True, timeout=20).stdout


def keys(env, *names):
    for name in names:
        xdotool("key", "--clearmodifiers", name, env=env)
        time.sleep(0.05)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.environ["ZARVIO_BINARY"]
    with program_on_display(binary, stderr=subprocess.PIPE, trace=True) as (app, env):
        window = xdotool("search", "--sync", "--onlyvisible", "--name", "TenvaroTCP", env=env)
        window = window.split()[0]
        xdotool("windowfocus", "--sync", window, env=env)
        time.sleep(0.3)

        peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        peer.bind(("127.0.0.1", 0))
        peer.settimeout(5)
        peer.sendto(b"ping", ("127.0.0.1", LOCAL_PORT))
        time.sleep(0.5)  # shown, and the peer is now the remote address and port

        # From "退出": ten Tabs reach the send box; two back from there is "发送".
        keys(env, *["Tab"] * 10)
        xdotool("type", "--delay", "30", "pong", env=env)
        keys(env, "shift+Tab", "shift+Tab", "space")
        reply, sender = peer.recvfrom(2048)
        assert reply == b"pong", reply
        assert sender == ("127.0.0.1", LOCAL_PORT), sender

        # Seven Tabs on from "发送" is "退出".
        keys(env, *["Tab"] * 7, "space")
        status = app.wait(timeout=15)
        trace = app.stderr.read().decode(errors="replace")
        assert status == 0, (status, trace)
        assert "StartUp RetCode: 0" in trace and "CleanUp RetCode: 0" in trace, trace
        print("1 passed, 0 failed")
        return 0


if __name__ == "__main__":
    sys.exit(main())
