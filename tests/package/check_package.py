#!/usr/bin/env python3
"""The Debian package as `make package` builds it, made again in a temporary folder.

It holds the command zarvio (stripped), its desktop entry named by the AppStream id, its
icon in the hicolor theme (16 to 256 pixels), its AppStream metainfo, manual page,
copyright and changelog; its dependencies come from the shared libraries it links, its
Homepage is the metainfo's. lintian reports no tag at all, pedantic and experimental ones
included; hardening-check finds every feature of Debian's build flags and stack clash and
control-flow protection; the desktop entry and the metainfo pass their validators, and name
each other and the command.

Usage: check_package.py BUILD_DIR     (exits 77, skipped, when a tool is missing)
"""
import configparser
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

SKIPPED = 77
TOOLS = ["cpack", "dpkg-deb", "dpkg-shlibdeps", "lintian", "hardening-check", "readelf",
         "desktop-file-validate", "appstreamcli", "file"]
APP_ID = "org.zarvio.zarvio"
PROGRAM = "./usr/bin/zarvio"
DESKTOP_ENTRY = f"./usr/share/applications/{APP_ID}.desktop"
METAINFO = f"./usr/share/metainfo/{APP_ID}.metainfo.xml"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
EXPECTED = [
    PROGRAM,
    DESKTOP_ENTRY,
    METAINFO,
    *(f"./usr/share/icons/hicolor/{n}x{n}/apps/zarvio.png" for n in ICON_SIZES),
    "./usr/share/man/man1/zarvio.1.gz",
    "./usr/share/doc/zarvio/copyright",
    "./usr/share/doc/zarvio/changelog.gz",
]


def run(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=100, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed ({result.returncode}):\n"
                             f"{result.stdout}\n{result.stderr}")
    return result.stdout


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", path
    return struct.unpack(">II", header[16:24])


def compile_units_without(program, flag):
    """The C++ compile units of an unstripped program whose recorded options lack flag."""
    info = run("readelf", "--debug-dump=info", program)
    producers = [line.split("): ", 1)[-1] for line in info.splitlines()
                 if "DW_AT_producer" in line and "GNU C++" in line]
    assert producers, f"no compile unit recorded in {program}"
    return [producer for producer in producers if f" {flag} " not in f"{producer} "]


def hardening_faults(program, built_program):
    """What hardening-check finds missing in the packaged program. It knows stack clash
    protection only by the probe loop of a stack allocation of variable size, which the
    program has none of: then every compile unit of the built program names the flag."""
    report = subprocess.run(["hardening-check", program], capture_output=True, text=True,
                            timeout=100).stdout
    verdicts = dict(line.strip().split(": ", 1) for line in report.splitlines()[1:] if line.strip())
    faults = [f"{feature}: {verdict}" for feature, verdict in verdicts.items()
              if not verdict.startswith("yes")]
    stack_clash = "Stack clash protection"
    if verdicts.get(stack_clash, "").startswith("unknown, no -fstack-clash-protection"):
        faults.remove(f"{stack_clash}: {verdicts[stack_clash]}")
        faults += compile_units_without(built_program, "-fstack-clash-protection")
    for feature in (stack_clash, "Control flow integrity"):
        if feature not in verdicts:
            faults.append(f"{feature}: not checked")
    return faults


def check_names(desktop_entry, metainfo):
    """The entry starts the command, names the window's class (that of the version record,
    which the window takes); the metainfo launches the entry by its name, provides the
    command and points at the project's pages."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop_entry, encoding="utf-8")
    section = entry["Desktop Entry"]
    assert section["Exec"] == os.path.basename(PROGRAM), section["Exec"]
    assert section["StartupWMClass"] == "Zarvio", section.get("StartupWMClass")
    component = ElementTree.parse(metainfo).getroot()
    assert component.findtext("id") == APP_ID
    assert component.findtext("launchable") == os.path.basename(DESKTOP_ENTRY)
    assert component.findtext("provides/binary") == os.path.basename(PROGRAM)
    assert component.findtext("url[@type='homepage']").startswith("https://zarvio.org/")
    assert component.find("screenshots/screenshot/image") is not None
    return component.findtext("url[@type='homepage']")


def main():
    build = os.path.abspath(sys.argv[1])
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"SKIPPED: not installed: {' '.join(missing)} (scripts/setup.sh installs them)")
        return SKIPPED

    with tempfile.TemporaryDirectory(prefix="zarvio-package-") as out:
        run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
            "-B", out)
        debs = glob.glob(os.path.join(out, "*.deb"))
        assert len(debs) == 1, debs
        deb = debs[0]

        contents = run("dpkg-deb", "--contents", deb)
        entries = {}
        for line in contents.splitlines():
            fields = line.split()
            entries[fields[5]] = (fields[0], fields[1])
        for path in EXPECTED:
            assert path in entries, (path, contents)
            assert entries[path][1] == "root/root", (path, entries[path])
        assert entries[PROGRAM][0] == "-rwxr-xr-x", entries[PROGRAM]
        assert not [p for p in entries if p.startswith("./usr/local")], contents

        depends = run("dpkg-deb", "--field", deb, "Depends")
        for library in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "libstdc++6"):
            assert library in depends, depends

        report = subprocess.run(["lintian", "--display-info", "--display-experimental",
                                 "--pedantic", deb], capture_output=True, text=True, timeout=100)
        assert report.returncode == 0 and not report.stdout.strip(), report.stdout
        assert "E:" not in report.stderr, report.stderr

        root = os.path.join(out, "root")
        run("dpkg-deb", "--extract", deb, root)
        program = os.path.join(root, PROGRAM)
        assert "not stripped" not in run("file", program)
        faults = hardening_faults(program, os.path.join(build, "tcpip", "zarvio"))
        assert not faults, faults
        for size in ICON_SIZES:
            icon = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/zarvio.png")
            assert png_size(icon) == (size, size), (icon, png_size(icon))
        desktop_entry = os.path.join(root, DESKTOP_ENTRY)
        validated = run("desktop-file-validate", desktop_entry)
        assert "error" not in validated.lower(), validated
        metainfo = os.path.join(root, METAINFO)
        run("appstreamcli", "validate", "--no-net", metainfo)
        homepage = check_names(desktop_entry, metainfo)
        assert run("dpkg-deb", "--field", deb, "Homepage").strip() == homepage
    return 0


if __name__ == "__main__":
    sys.exit(main())
