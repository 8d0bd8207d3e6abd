#!/usr/bin/env python3
"""`make install` and `make uninstall` (scripts/install-tree.sh) into a temporary prefix.

The prefix already holds another program's desktop entry and an empty manual folder.
Installing puts the stripped command bin/zarvio, its desktop entry, metainfo, icons and
manual page there; uninstalling takes every one of them away, with the folders the
installation made, and leaves the prefix exactly as it was.

Usage: check_install.py BUILD_DIR SOURCE_DIR
"""
import os
import pathlib
import subprocess
import sys
import tempfile

INSTALLED = [
    "bin/zarvio",
    "share/applications/org.zarvio.zarvio.desktop",
    "share/metainfo/org.zarvio.zarvio.metainfo.xml",
    "share/icons/hicolor/256x256/apps/zarvio.png",
    "share/man/man1/zarvio.1.gz",
    "share/doc/zarvio/copyright",
]
OTHERS_FILE = "share/applications/other.desktop"
OTHERS_FOLDER = "share/man/man1"


def tree(root):
    """Every folder and file under root, relative to it."""
    return {str(path.relative_to(root)) for path in pathlib.Path(root).rglob("*")}


def manifest_of(build):
    """The list of a real `make install` from this build, if there was one."""
    try:
        with open(os.path.join(build, "install_manifest.txt")) as manifest:
            return manifest.read()
    except FileNotFoundError:
        return None


def install_tree(source, *args, records):
    result = subprocess.run(["bash", os.path.join(source, "scripts", "install-tree.sh"), *args],
                            env=dict(os.environ, RECORDS_DIR=records), capture_output=True,
                            text=True, timeout=120)
    assert result.returncode == 0, (args, result.stdout, result.stderr)
    return result.stdout


def main():
    build, source = (os.path.abspath(path) for path in sys.argv[1:3])
    with tempfile.TemporaryDirectory(prefix="zarvio-install-") as scratch:
        prefix = os.path.join(scratch, "prefix")
        records = os.path.join(scratch, "records")
        os.makedirs(os.path.join(prefix, OTHERS_FOLDER))
        os.makedirs(os.path.dirname(os.path.join(prefix, OTHERS_FILE)))
        with open(os.path.join(prefix, OTHERS_FILE), "w") as other:
            other.write("[Desktop Entry]\n")
        before = tree(prefix)
        build_manifest = manifest_of(build)

        install_tree(source, "install", build, prefix, records=records)
        for path in INSTALLED:
            assert os.path.isfile(os.path.join(prefix, path)), path
        described = subprocess.run(["file", os.path.join(prefix, "bin/zarvio")],
                                   capture_output=True, text=True, check=True).stdout
        assert "ELF" in described and "not stripped" not in described, described
        assert os.access(os.path.join(prefix, "bin/zarvio"), os.X_OK)
        assert manifest_of(build) == build_manifest, "the build folder's own list changed"

        removed = install_tree(source, "uninstall", build, records=records)
        assert "bin/zarvio" in removed, removed
        assert tree(prefix) == before, sorted(tree(prefix) ^ before)
        assert not os.listdir(records), os.listdir(records)
    return 0


if __name__ == "__main__":
    sys.exit(main())
