#!/usr/bin/env python3
"""The Windows installer under Wine, as an administrator uses it.

`msiexec /i Zarvio-VERSION.msi /qn` puts Zarvio.exe under Program Files\\Zarvio, a
shortcut in the Start menu and an entry "Zarvio" of VERSION among the installed
programs; the installed program starts and 退出 ends it with status 0. A newer version
(the same installer made again by wixl with a higher version) replaces it: one entry,
of the newer version. `msiexec /x` removes it: the files on drive C: (but for Windows
Installer's own, empty, cache folder), the registry's installed programs and the
program's own key are as they were before.

Usage: installer_wine.py MSI WXS PROGRAM WIXL VERSION
Runs under under_wine.py (WINE, DISPLAY, WINEPREFIX set).
"""
import os
import subprocess
import sys
import tempfile

from e2e_wine import EXIT_BUTTON, Window, xdotool

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
PROGRAM_KEY = r"HKLM\Software\Zarvio"
INSTALLED_PROGRAM = r"C:\Program Files\Zarvio\Zarvio.exe"
INSTALLER_CACHE = os.path.join("windows", "Installer")


def wine_env():
    env = dict(os.environ)
    # Wine's menu builder would copy the Start menu into the desktop's own menus.
    overrides = env.get("WINEDLLOVERRIDES", "")
    env["WINEDLLOVERRIDES"] = ";".join(filter(None, [overrides, "winemenubuilder.exe=d"]))
    return env


def wine(*args, env, check=True):
    result = subprocess.run([env["WINE"], *args], env=env, capture_output=True, timeout=240)
    if check and result.returncode != 0:
        raise AssertionError(f"wine {' '.join(args)} failed ({result.returncode}): "
                             f"{result.stdout!r} {result.stderr!r}")
    return result


def drive_c_files(env):
    """Every path under drive C:, relative to it."""
    subprocess.run(["wineserver", "-w"], env=env, timeout=120)
    root = os.path.join(env["WINEPREFIX"], "drive_c")
    # Not into the links to the user's own folders (Desktop, Documents, ...).
    return {os.path.relpath(os.path.join(folder, name), root)
            for folder, folders, files in os.walk(root) for name in folders + files}


def installed_entries(env):
    """{(DisplayName, DisplayVersion)} of the installed programs named Zarvio."""
    output = wine("reg", "query", UNINSTALL_KEY, "/s", env=env).stdout.decode(errors="replace")
    entries, values = set(), {}
    for line in output.splitlines() + [""]:
        fields = line.split(None, 2)
        if line.startswith("HKEY") or not line.strip():
            if values.get("DisplayName") == "Zarvio":
                entries.add((values["DisplayName"], values.get("DisplayVersion")))
            values = {}
        elif len(fields) == 3 and fields[1].startswith("REG_"):
            values[fields[0]] = fields[2].strip()
    return entries


def key_exists(key, env):
    return wine("reg", "query", key, env=env, check=False).returncode == 0


def start_menu_shortcuts(files):
    return sorted(p for p in files if p.replace("\\", "/").endswith("Start Menu/Programs/Zarvio.lnk"))


def newer_installer(wxs, program, wixl, version, folder):
    """The same installer, made again with the fourth part of the version one higher,
    which Windows Installer does not compare."""
    major, minor, patch, tweak = (int(part) for part in version.split("."))
    newer = f"{major}.{minor}.{patch}.{tweak + 1}"
    output = os.path.join(folder, f"Zarvio-{newer}.msi")
    subprocess.run([wixl, "-a", "x64", "-D", f"Version={newer}",
                    "-D", f"UpgradeBelow={major}.{minor}.{patch + 1}",
                    "-D", f"ProgramFile={os.path.basename(program)}", "-o", output, wxs],
                   cwd=os.path.dirname(os.path.abspath(program)), check=True, timeout=120)
    return output, newer


def run_installed_program(env):
    operator = {name: value for name, value in env.items() if name != "ZARVIO_TRACE"}
    app = subprocess.Popen([env["WINE"], INSTALLED_PROGRAM], env=operator,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        found = xdotool("search", "--sync", "--onlyvisible", "--name", "TenvaroTCP", env=env)
        window = Window(found.split()[0], env)
        xdotool("windowactivate", "--sync", window.id, env=env, check=False)
        window.click(EXIT_BUTTON)
        status = app.wait(timeout=30)
        printed = app.stderr.read()
        assert status == 0, (status, printed)
        assert b"RetCode" not in printed, printed  # no trace for the operator by default
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def main():
    msi, wxs, program, wixl, version = sys.argv[1:6]
    env = wine_env()
    files_before = drive_c_files(env)
    assert not installed_entries(env) and not key_exists(PROGRAM_KEY, env), "installed already"

    with tempfile.TemporaryDirectory(prefix="zarvio-msi-") as folder:
        newer_msi, newer = newer_installer(wxs, program, wixl, version, folder)
        try:
            wine("msiexec", "/i", msi, "/qn", env=env)
            files = drive_c_files(env)
            installed = os.path.join(env["WINEPREFIX"], "drive_c", "Program Files", "Zarvio",
                                     "Zarvio.exe")
            with open(installed, "rb") as copy, open(program, "rb") as built:
                assert copy.read() == built.read(), "the installed program is not the built one"
            assert len(start_menu_shortcuts(files)) == 1, sorted(files - files_before)
            assert installed_entries(env) == {("Zarvio", version)}, installed_entries(env)
            run_installed_program(env)

            wine("msiexec", "/i", newer_msi, "/qn", env=env)
            assert installed_entries(env) == {("Zarvio", newer)}, installed_entries(env)
            assert len(start_menu_shortcuts(drive_c_files(env))) == 1
            run_installed_program(env)
            wine("msiexec", "/x", newer_msi, "/qn", env=env)
        except BaseException:
            # The shared prefix is left as it was found, whatever failed.
            for installer in (newer_msi, msi):
                wine("msiexec", "/x", installer, "/qn", env=env, check=False)
            raise

    assert not installed_entries(env), installed_entries(env)
    assert not key_exists(PROGRAM_KEY, env), "the program's registry key is left"
    left = sorted(drive_c_files(env) - files_before)
    # Windows Installer's own cache folder, made at its first installation, stays (empty).
    assert left in ([], [INSTALLER_CACHE]), left
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
