#!/usr/bin/env bash
# Runs the Windows build's test programs under Wine: BUILD_DIR [test.exe ...] (default:
# every *_tests.exe under BUILD_DIR/tests/windows). All of them run inside one private
# network namespace (scripts/in-netns), so the Wine server that owns their sockets lives
# there too, with a Wine prefix of their own in BUILD_DIR/wine-prefix, made on the first
# run. Exits non-zero if any test fails.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

if [ "${1:-}" != "--inside" ]; then
    [ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [test.exe ...]" >&2; exit 2; }
    exec "$here/in-netns" "$0" --inside "$@"
fi
shift
build="$(cd "$1" && pwd)"
shift
tests=("$@")
if [ ${#tests[@]} -eq 0 ]; then
    mapfile -t tests < <(find "$build/tests/windows" -name '*_tests.exe' | sort)
fi
[ ${#tests[@]} -gt 0 ] || { echo "no test programs under $build/tests/windows" >&2; exit 2; }

export WINEPREFIX="$build/wine-prefix"
# One run at a time per prefix: its Wine server, wherever it was started, owns the sockets.
exec 9>"$build/wine-prefix.lock"
flock 9
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or HTML engine to install
wine=$(command -v wine64 || command -v wine)

# A virtual display for whatever needs one; the socket layer's window is message-only.
xvfb_pid=
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    for display in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
        Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        export DISPLAY=":$display"
        break
    done
fi
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
wineserver -k 2>/dev/null || true  # one left from an earlier run would be in its network

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== making the Wine prefix $WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1 || true
    wineserver -w
fi

failed=0
for test in "${tests[@]}"; do
    echo "== $(basename "$test")"
    if ! timeout 300 "$wine" "$test" --gtest_brief=1 2>&1 | tr -d '\r'; then
        failed=1
    fi
done
exit $failed
