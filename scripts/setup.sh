#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Zarvio need.
# Installs only what is missing; prints nothing when everything is already there.
#
# Usage: scripts/setup.sh [run|package|test]
#   run:     what building and running the program needs (`make run`); the virtual display
#            and ImageMagick only where no display is reachable.
#   package: what building the program and making and checking its Debian package need
#            (`make package`).
#   test:    all of that and what the tests and the Windows build need (default).
set -euo pipefail

purpose=${1:-test}
case $purpose in
    run | package | test) ;;
    *) echo "usage: $0 [run|package|test]" >&2; exit 2 ;;
esac

# One package a line.
run_packages=(
    build-essential    # g++, make, dpkg-dev (dpkg-buildflags)
    cmake              # cmake, ctest
    pkg-config
    qt6-base-dev       # Qt6 Widgets and Test (pulls libqt6test6, libgl-dev, the xcb plugin)
    fonts-arphic-uming # the window's Chinese captions
    qt6-translations-l10n  # Qt's Chinese texts for the standard dialogs
)

# A virtual display, for scripts/run.sh without a screen and for the end-to-end tests.
display_packages=(
    xvfb               # virtual display
    x11-utils          # xwininfo, xprop
    imagemagick        # import, for the screenshot
)

# The Debian package and its check (tests/package/check_package.py).
package_packages=(
    dpkg-dev           # dpkg-shlibdeps, for the package's dependencies
    file
    lintian            # checks of the Debian package
    devscripts         # hardening-check
    appstream          # appstreamcli, checks the metainfo
    desktop-file-utils # desktop-file-validate
    python3            # the package's check, the end-to-end tests, scripts/make-icon.py
)

test_packages=(
    libgtest-dev       # GoogleTest and its CMake package GTest
    fakeroot
    xdotool            # drives the window in the end-to-end tests
    iproute2           # ip, for the tests' private network namespaces
    util-linux         # unshare
    openbox            # a window manager for the window-properties test
    at-spi2-core       # the accessibility bus, for the screen-reader test
    python3-pyatspi    # reads the window over that bus
    dbus-daemon        # dbus-run-session: a private session bus for that test
    g++-mingw-w64-x86-64-posix  # make windows: the cross compiler
    binutils-mingw-w64-x86-64   # windres, the resource compiler
    wine               # the Windows build's tests run under Wine
    wine64
    wixl               # make package-windows: the .msi
    clang              # the fuzz targets (libFuzzer)
    libclang-rt-14-dev # libFuzzer and the sanitizers' runtime for clang
    llvm               # llvm-symbolizer, for the sanitizers' reports
    socat              # the benchmarks' peer an operator would pick, beside the terminal
    xterm              # and socat read in an xterm, the way an operator watches traffic
    xfonts-base        # with the fonts xterm draws in by default
    libx11-dev         # the start-up benchmark watches the window appear on the display
    libxdamage-dev     # and asks the display when the window is painted
)

# As scripts/run.sh decides: a display is there, unless xwininfo says otherwise.
display_reachable() {
    [ -n "${DISPLAY:-}" ] || return 1
    ! command -v xwininfo >/dev/null || timeout 5 xwininfo -root >/dev/null 2>&1
}

packages=("${run_packages[@]}")
case $purpose in
    test) packages+=("${display_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    run) display_reachable || packages+=("${display_packages[@]}") ;;
esac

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
