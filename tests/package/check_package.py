#!/usr/bin/env python3
"""The Debian package as `make package` builds it, made again in a temporary folder.

It holds the program, its desktop entry, its icon in the hicolor theme (16, 32 and 128
pixels), its AppStream metainfo, manual page, copyright and changelog; its dependencies
come from the shared libraries it links; lintian reports no error; the desktop entry and
the metainfo pass their validators.

Usage: check_package.py BUILD_DIR     (exits 77, skipped, when a tool is missing)
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
TOOLS = ["cpack", "dpkg-deb", "dpkg-shlibdeps", "lintian", "desktop-file-validate",
         "appstreamcli"]
EXPECTED = [
    "./usr/bin/Zarvio",
    "./usr/share/applications/zarvio.desktop",
    "./usr/share/icons/hicolor/16x16/apps/zarvio.png",
    "./usr/share/icons/hicolor/32x32/apps/zarvio.png",
    "./usr/share/icons/hicolor/128x128/apps/zarvio.png",
    "./usr/share/metainfo/org.zarvio.zarvio.metainfo.xml",
    "./usr/share/man/man1/Zarvio.1.gz",
    "./usr/share/doc/zarvio/copyright",
    "./usr/share/doc/zarvio/changelog.gz",
]


def run(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=100, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed ({result.returncode}):\n"
                             f"{result.stdout}\n{result.stderr}")
    return result.stdout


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
        assert entries["./usr/bin/Zarvio"][0] == "-rwxr-xr-x", entries["./usr/bin/Zarvio"]
        assert not [p for p in entries if p.startswith("./usr/local")], contents

        depends = run("dpkg-deb", "--field", deb, "Depends")
        for library in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "libstdc++6"):
            assert library in depends, depends

        report = subprocess.run(["lintian", deb], capture_output=True, text=True, timeout=100)
        errors = [line for line in report.stdout.splitlines() if line.startswith("E:")]
        assert not errors, report.stdout
        assert report.returncode in (0, 1) and "E:" not in report.stderr, report.stderr

        root = os.path.join(out, "root")
        run("dpkg-deb", "--extract", deb, root)
        validated = run("desktop-file-validate",
                        os.path.join(root, "usr/share/applications/zarvio.desktop"))
        assert "error" not in validated.lower(), validated
        run("appstreamcli", "validate", "--no-net",
            os.path.join(root, "usr/share/metainfo/org.zarvio.zarvio.metainfo.xml"))
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
