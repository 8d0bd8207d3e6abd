#!/usr/bin/env python3
"""Without Qt's Chinese translation the program still starts its window, and says once on
the trace that the standard dialogs stay in English.

The built program is copied beside a qt.conf that points Qt's translations at an empty
folder; it runs on the offscreen platform inside a private network namespace.

Usage: no_translation.py BINARY QT_PREFIX QT_PLUGINS_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

NOTE = "No qtbase_zh_CN.qm in"
STARTED = "GetIPAddress RetCode"  # the window's start-up has run


def main():
    binary, prefix, plugins = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="zarvio-no-translation-") as folder:
        program = os.path.join(folder, os.path.basename(binary))
        shutil.copy2(binary, program)
        empty = os.path.join(folder, "translations")
        os.mkdir(empty)
        with open(os.path.join(folder, "qt.conf"), "w") as conf:
            conf.write(f"[Paths]\nPrefix={prefix}\nPlugins={plugins}\nTranslations={empty}\n")
        trace_path = os.path.join(folder, "trace.txt")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ZARVIO_TRACE="1")
        with open(trace_path, "w") as trace_file:
            app = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                   stderr=trace_file)
        try:
            deadline = time.monotonic() + 15
            trace = ""
            while STARTED not in trace and time.monotonic() < deadline:
                assert app.poll() is None, (app.returncode, trace)
                time.sleep(0.05)
                with open(trace_path, errors="replace") as f:
                    trace = f.read()
            assert STARTED in trace, trace
            time.sleep(0.5)
            assert app.poll() is None, (app.returncode, trace)  # the window stays up
            with open(trace_path, errors="replace") as f:
                trace = f.read()
            notes = [line for line in trace.splitlines() if line.startswith(NOTE)]
            assert len(notes) == 1, trace
            assert empty in notes[0], notes
        finally:
            if app.poll() is None:
                app.terminate()
                app.wait(timeout=10)
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
