#!/usr/bin/env python3
"""The Windows installer under Wine, as an administrator uses it.

`msiexec /i Zarvio-VERSION.msi /qn` puts Zarvio.exe under Program Files\\Zarvio, a
shortcut in the Start menu and an entry "Zarvio" of VERSION among the installed
programs: with its folder, the program's size, the icon file alone as its icon, and no
Modify (one feature: nothing to modify). The installed program starts and 退出 ends it
with status 0. A newer version (the same installer made again with a higher version)
replaces it: one entry, of the newer version. `msiexec /x` removes it: the files on
drive C: (but for Windows Installer's own, empty, cache folder), the registry's installed
programs and the program's own key are as they were before.

Usage: installer_wine.py MSI PROGRAM ICON VERSION CMAKE INSTALLER_SCRIPT WIXL WXS
(INSTALLER_SCRIPT: packaging/windows/Installer.cmake, run by CMAKE with WIXL and WXS).
Runs under under_wine.py (WINE, DISPLAY, WINEPREFIX set).
"""
import os
import subprocess
import sys
import tempfile

from e2e_wine import EXIT_BUTTON, Window, xdotool

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
PRODUCTS_KEY = r"HKLM\Software\Classes\Installer\Products"
PROGRAM_KEY = r"HKLM\Software\Zarvio"
INSTALL_FOLDER = "C:\\Program Files\\Zarvio\\"
INSTALLED_PROGRAM = INSTALL_FOLDER + "Zarvio.exe"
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


def registered(key, name_value, env):
    """The values of each subkey of key whose value ProductName or DisplayName is
    name_value, as `reg query` prints them."""
    output = wine("reg", "query", key, "/s", env=env).stdout.decode(errors="replace")
    found, values = [], {}
    for line in output.splitlines() + [""]:
        fields = line.split(None, 2)
        if line.startswith("HKEY") or not line.strip():
            if name_value in (values.get("DisplayName"), values.get("ProductName")):
                found.append(values)
            values = {}
        elif fields[1:2] and fields[1].startswith("REG_"):
            values[fields[0]] = fields[2].strip() if len(fields) == 3 else ""
    return found


def installed_entries(env):
    """{(DisplayName, DisplayVersion)} of the installed programs named Zarvio."""
    return {(values["DisplayName"], values.get("DisplayVersion"))
            for values in registered(UNINSTALL_KEY, "Zarvio", env)}


def check_entry(program, icon, env):
    """The installed-programs entry: its folder, the program's size in KiB, no Modify; the
    product's icon is the icon file."""
    [entry] = registered(UNINSTALL_KEY, "Zarvio", env)
    assert entry.get("InstallLocation") == INSTALL_FOLDER, entry
    assert entry.get("Size") == str(-(-os.path.getsize(program) // 1024)), entry
    assert entry.get("NoModify") == "0x1", entry
    [product] = registered(PRODUCTS_KEY, "Zarvio", env)
    drive, _, path = product["ProductIcon"].partition(":\\")
    assert drive.upper() == "C" and path.lower().endswith(".ico"), product
    installed_icon = os.path.join(env["WINEPREFIX"], "drive_c", *path.split("\\"))
    with open(installed_icon, "rb") as copy, open(icon, "rb") as source:
        assert copy.read() == source.read(), "the entry's icon is not the icon file"


def key_exists(key, env):
    return wine("reg", "query", key, env=env, check=False).returncode == 0


def start_menu_shortcuts(files):
    return sorted(p for p in files if p.replace("\\", "/").endswith("Start Menu/Programs/Zarvio.lnk"))


def newer_installer(make_installer, program, icon, version, folder):
    """The same installer, made again with the fourth part of the version one higher,
    which Windows Installer does not compare."""
    cmake, script, wixl, wxs = make_installer
    major, minor, patch, tweak = (int(part) for part in version.split("."))
    newer = f"{major}.{minor}.{patch}.{tweak + 1}"
    output = os.path.join(folder, f"Zarvio-{newer}.msi")
    subprocess.run([cmake, f"-DWIXL={wixl}", f"-DWXS={os.path.abspath(wxs)}",
                    f"-DPROGRAM={os.path.abspath(program)}", f"-DICON={os.path.abspath(icon)}",
                    f"-DVERSION={newer}", f"-DOUTPUT={output}", "-P", script],
                   check=True, timeout=120)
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
    msi, program, icon, version = sys.argv[1:5]
    make_installer = sys.argv[5:9]
    env = wine_env()
    files_before = drive_c_files(env)
    assert not installed_entries(env) and not key_exists(PROGRAM_KEY, env), "installed already"

    with tempfile.TemporaryDirectory(prefix="zarvio-msi-") as folder:
        newer_msi, newer = newer_installer(make_installer, program, icon, version, folder)
        try:
            wine("msiexec", "/i", msi, "/qn", env=env)
            files = drive_c_files(env)
            installed = os.path.join(env["WINEPREFIX"], "drive_c", "Program Files", "Zarvio",
                                     "Zarvio.exe")
            with open(installed, "rb") as copy, open(program, "rb") as built:
                assert copy.read() == built.read(), "the installed program is not the built one"
            assert len(start_menu_shortcuts(files)) == 1, sorted(files - files_before)
            assert installed_entries(env) == {("Zarvio", version)}, installed_entries(env)
            check_entry(program, icon, env)
            run_installed_program(env)

            wine("msiexec", "/i", newer_msi, "/qn", env=env)
            assert installed_entries(env) == {("Zarvio", newer)}, installed_entries(env)
            check_entry(program, icon, env)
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
