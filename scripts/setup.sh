#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Zarvio need.
# Installs only what is missing; prints nothing when everything is already there.
set -euo pipefail

packages=(
    build-essential    # g++, make
    cmake              # cmake, ctest
    pkg-config
    qt6-base-dev       # Qt6 Widgets and Test (pulls libqt6test6, libgl-dev, the xcb plugin)
    libgtest-dev       # GoogleTest and its CMake package GTest
    xvfb               # virtual display for `make run` without a screen
    x11-utils          # xwininfo, xprop
    xdotool            # drives the window in the end-to-end test
    imagemagick        # import, for the screenshot
    fonts-arphic-uming # the window's Chinese captions
    iproute2           # ip, for the tests' private network namespaces
    util-linux         # unshare
    python3            # the end-to-end test, scripts/make-icon.py
    openbox            # a window manager for the window-properties test
    socat              # the benchmarks' peer an operator would pick instead of the terminal
    qt6-translations-l10n  # Qt's Chinese texts for the standard dialogs
    dpkg-dev           # dpkg-shlibdeps, for the package's dependencies
    fakeroot
    file
    lintian            # checks of the Debian package
    appstream          # appstreamcli, checks the metainfo
    desktop-file-utils # desktop-file-validate
    g++-mingw-w64-x86-64-posix  # make windows: the cross compiler
    binutils-mingw-w64-x86-64   # windres, the resource compiler
    wine               # the Windows build's tests run under Wine
    wine64
    clang              # the fuzz targets (libFuzzer)
    libclang-rt-14-dev # libFuzzer and the sanitizers' runtime for clang
    llvm               # llvm-symbolizer, for the sanitizers' reports
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    if [ "$status" != installed ]; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "setup.sh: need root or sudo to install: ${missing[*]}" >&2
    exit 1
fi
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
