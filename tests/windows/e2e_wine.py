#!/usr/bin/env python3
"""Zarvio.exe under Wine as an operator runs it: on a virtual display, with clicks and keys.

A peer sends the terminal a datagram; the operator types a character at the end of the
receive box and the peer sends another: the log keeps every received byte. The peer sends
"ping"; the operator types a reply into the send box and
presses "发送"; the peer gets it, then, with "自动发送" ticked and a period of 200 ms,
gets it again and again until the box is cleared. The About item of the system menu (Alt+Space) opens the
About box, Enter closes it. The operator clicks "TCP"; a client connects and sends;
the operator adds to the reply and presses "发送"; the client (listed and selected) gets
it. "保存" writes the receive log through the system's save dialog: it holds the
datagram, the connect line and the client's data. "退出" ends the program with status 0.
Runs under under_wine.py (WINE, DISPLAY, WINEPREFIX set), in a private network namespace
where the program's first local address is 127.0.0.1.
"""
import os
import socket
import subprocess
import sys
import tempfile
import time

LOCAL_PORT = 7905
# The main window's size in dialog units; the controls' centres below are in them too.
WIDTH_DU, HEIGHT_DU = 385, 347
SEND_BOX = (248, 264)
RECEIVE_BOX = (248, 87)
SEND_BUTTON = (82, 333)
EXIT_BUTTON = (32, 333)
SAVE_BUTTON = (349, 178)
RADIO_TCP = (76, 252)
SEND_PERIOD = (74, 227)
AUTO_SEND = (41, 208)


def xdotool(*args, env, check=True):
    return subprocess.run(["xdotool", *args], env=env, check=check, capture_output=True,
                          text=True, timeout=30).stdout


class Window:
    def __init__(self, window_id, env):
        self.id = window_id
        self.env = env
        geometry = xdotool("getwindowgeometry", "--shell", window_id, env=env)
        values = dict(line.split("=", 1) for line in geometry.split())
        self.width, self.height = int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, point):
        x = round(point[0] * self.width / WIDTH_DU)
        y = round(point[1] * self.height / HEIGHT_DU)
        xdotool("mousemove", "--window", self.id, str(x), str(y), "click", "1", env=self.env)
        time.sleep(0.3)

    def type(self, text):
        xdotool("type", "--delay", "40", text, env=self.env)
        time.sleep(0.2)

    def keys(self, *names):
        for name in names:
            xdotool("key", "--clearmodifiers", name, env=self.env)
            time.sleep(0.05)


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def connect(port):
    for _ in range(50):
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            time.sleep(0.1)
    raise AssertionError("the terminal does not listen on %d" % port)


def main():
    program = sys.argv[1]
    env = dict(os.environ, ZARVIO_TRACE="1")  # the trace lines on standard error too
    app = subprocess.Popen([env["WINE"], program], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
    peer = client = None
    try:
        found = xdotool("search", "--sync", "--onlyvisible", "--name", "TenvaroTCP", env=env)
        window = Window(found.split()[0], env)
        xdotool("windowactivate", "--sync", window.id, env=env, check=False)
        time.sleep(0.5)

        peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        peer.bind(("127.0.0.1", 0))
        peer.settimeout(10)
        # The operator's edit keeps every received byte as it came: a lone LF, a byte that is
        # no GBK, a double byte paired across what was received.
        peer.sendto(b"A\nB\xff\xfeC", ("127.0.0.1", LOCAL_PORT))
        time.sleep(0.5)
        window.click(RECEIVE_BOX)
        window.keys("ctrl+End")
        window.type("x")
        peer.sendto(b"D", ("127.0.0.1", LOCAL_PORT))
        time.sleep(0.3)
        peer.sendto(b"ping", ("127.0.0.1", LOCAL_PORT))
        time.sleep(0.5)  # shown; the peer is now the remote address and port

        window.click(SEND_BOX)
        window.type("pong")
        window.click(SEND_BUTTON)
        reply, sender = peer.recvfrom(2048)
        assert reply == b"pong", reply
        assert sender == ("127.0.0.1", LOCAL_PORT), sender

        window.click(SEND_PERIOD)
        # The field never empties on the way (an empty one is prompted for at each change).
        window.keys("End", *["BackSpace"] * 3)
        window.type("200")
        window.keys("Home", "Delete")
        window.click(AUTO_SEND)
        started = time.monotonic()
        for _ in range(3):
            reply, sender = peer.recvfrom(2048)
            assert reply == b"pong" and sender == ("127.0.0.1", LOCAL_PORT), (reply, sender)
        assert time.monotonic() - started < 5
        window.click(AUTO_SEND)
        peer.settimeout(0.6)
        stopped = False
        for _ in range(10):  # what was sent before the box was cleared, then silence
            try:
                peer.recvfrom(2048)
            except socket.timeout:
                stopped = True
                break
        assert stopped, "auto-send goes on after its box was cleared"
        peer.settimeout(10)

        # Wine puts an "About Wine" item with the same mnemonic (A) into every system menu,
        # so the About item is reached from the menu's first item by wrapping upwards.
        window.keys("alt+space")
        time.sleep(0.5)
        window.keys("Up", "Return")
        about = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "关于 Zarvio",
                                         env=env, check=False).split(), 10, "the About box")
        assert len(about) == 1, about
        window.keys("Return")
        wait_for(lambda: not xdotool("search", "--onlyvisible", "--name", "关于 Zarvio",
                                     env=env, check=False).split(), 10, "the About box to close")

        window.click(RADIO_TCP)
        client = connect(LOCAL_PORT)
        client.settimeout(10)
        client.sendall(b"hello-tcp")
        time.sleep(0.5)
        window.click(SEND_BOX)
        window.keys("ctrl+End")
        window.type("!")
        window.click(SEND_BUTTON)
        received = b""
        while len(received) < 5:
            chunk = client.recv(64)
            assert chunk, "the client's connection closed"
            received += chunk
        assert received == b"pong!", received

        folder = tempfile.mkdtemp(prefix="zarvio-e2e-")
        log = os.path.join(folder, "log.txt")
        window.click(SAVE_BUTTON)
        wait_for(lambda: xdotool("getactivewindow", env=env, check=False).strip() not in
                 ("", window.id), 10, "the save dialog")
        time.sleep(0.5)
        window.keys("End", *["BackSpace"] * 12)
        window.type("Z:" + log.replace("/", "\\"))
        window.keys("Return")
        saved = wait_for(lambda: os.path.exists(log) and open(log, "rb").read(), 10, "the log file")
        assert saved.startswith(b"A\nB\xff\xfeCxDping"), saved
        assert b"127.0.0.1(" in saved and b") - Connected!" in saved, saved
        assert b"hello-tcp" in saved, saved

        wait_for(lambda: xdotool("getactivewindow", env=env, check=False).strip() == window.id,
                 10, "the main window again")
        window.click(EXIT_BUTTON)
        status = app.wait(timeout=20)
        trace = app.stderr.read().decode(errors="replace")
        assert status == 0, (status, trace)
        assert "StartUp RetCode: 0" in trace and "CleanUp RetCode: 0" in trace, trace
        print("1 passed, 0 failed")
        return 0
    finally:
        for s in (peer, client):
            if s:
                s.close()
        if app.poll() is None:
            app.kill()
            app.wait()


if __name__ == "__main__":
    sys.exit(main())
