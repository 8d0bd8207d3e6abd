#!/usr/bin/env python3
"""The archive of `make package-windows`: one folder Zarvio-VERSION holding the built
Zarvio.exe, and README.txt and LICENSE.txt as Windows' editors read them (UTF-8 with its
byte order mark, CRLF line ends); the README says how to run the program.

Usage: check_archive.py ZIP PROGRAM VERSION
"""
import sys
import zipfile

BYTE_ORDER_MARK = b"\xef\xbb\xbf"


def main():
    archive, program, version = sys.argv[1:4]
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
