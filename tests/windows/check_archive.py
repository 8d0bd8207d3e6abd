#!/usr/bin/env python3
"""The archive of `make package-windows`: one folder Zarvio-VERSION holding the built
Zarvio.exe, and README.txt and LICENSE.txt as Windows' editors read them (UTF-8 with its
byte order mark, CRLF line ends); the README says how to run the program, LICENSE.txt is
the licence's own text from the Debian copyright file, without that file's fields.

Usage: check_archive.py ZIP PROGRAM VERSION COPYRIGHT
"""
import sys
import zipfile

BYTE_ORDER_MARK = b"\xef\xbb\xbf"
COPYRIGHT_FIELDS = ("Format:", "Upstream-Name:", "Files:", "Copyright:", "License:")


def licence_text(copyright):
    """The License field's lines after its first, one space of indent less ("." is an
    empty line)."""
    with open(copyright, encoding="utf-8") as lines:
        lines = lines.read().splitlines()
    first = next(n for n, line in enumerate(lines) if line.startswith("License:"))
    text = []
    for line in lines[first + 1:]:
        if not line.startswith(" "):
            break
        text.append("" if line == " ." else line[1:])
    return "\n".join(text) + "\n"


def main():
    archive, program, version, copyright = sys.argv[1:5]
    folder = f"Zarvio-{version}/"
    with zipfile.ZipFile(archive) as zipped:
        names = sorted(name for name in zipped.namelist() if not name.endswith("/"))
        assert names == [folder + "LICENSE.txt", folder + "README.txt", folder + "Zarvio.exe"], names
        with open(program, "rb") as built:
            assert zipped.read(folder + "Zarvio.exe") == built.read(), "not the built program"
        for name in ("README.txt", "LICENSE.txt"):
            text = zipped.read(folder + name)
            assert text.startswith(BYTE_ORDER_MARK), name
            assert text.count(b"\n") == text.count(b"\r\n") > 0, name
            text.decode("utf-8")
        readme = zipped.read(folder + "README.txt").decode("utf-8-sig")
        assert readme.startswith(f"Zarvio {version} for Windows"), readme[:60]
        assert "wine Zarvio.exe" in readme and "退出" in readme, readme
        licence = zipped.read(folder + "LICENSE.txt").decode("utf-8-sig").replace("\r\n", "\n")
        assert licence == licence_text(copyright), licence
        assert not [line for line in licence.splitlines() if line.startswith(COPYRIGHT_FIELDS)], licence
    return 0


if __name__ == "__main__":
    sys.exit(main())
