"""A virtual X display (Xvfb) for the end-to-end tests.

Xvfb picks a free display number itself (-displayfd), so that tests running at the same
time never share one.
"""
import contextlib
import os
import select
import subprocess

SCREEN = (1280, 800)


def start_xvfb(timeout=10):
    """Starts Xvfb; returns (process, display name such as ":3")."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
         f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    try:
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], timeout)
            if not ready:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb ended before it chose a display")
            number += chunk
    except BaseException:
        process.terminate()
        process.wait()
        raise
    finally:
        os.close(read_end)
    return process, f":{int(number)}"


@contextlib.contextmanager
def program_on_display(binary, stderr=subprocess.DEVNULL, cwd=None, trace=False):
    """Starts Xvfb and the program on it (in the folder cwd, if given); yields (program's
    process, its environment). With trace, the program writes its trace lines on its
    standard error too (ZARVIO_TRACE=1). Ends both on the way out."""
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    if trace:
        env["ZARVIO_TRACE"] = "1"
    app = None
    try:
        app = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=stderr,
                               cwd=cwd)
        yield app, env
    finally:
        if app and app.poll() is None:
            app.kill()
        xvfb.terminate()
        xvfb.wait()
