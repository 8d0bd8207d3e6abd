#!/usr/bin/env bash
# Runs Zarvio. With a reachable X display it simply starts the program there; without
# one it starts a virtual display (Xvfb), takes a screenshot once the window is up and
# keeps the program running until Ctrl+C. What it writes goes into a folder of its own,
# made anew (in the user's runtime folder where that is private, else in the temporary
# folder); the screenshot stays there and its path is printed.
#
# Usage: scripts/run.sh BINARY [ARGS...]
# ZARVIO_WINDOW_TITLE: the caption to wait for (default "TenvaroTCP &UDP").
set -uo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 BINARY [ARGS...]" >&2
    exit 2
fi
binary=$1
shift
if [ ! -x "$binary" ]; then
    echo "run.sh: not an executable: $binary" >&2
    exit 2
fi

window_title=${ZARVIO_WINDOW_TITLE:-TenvaroTCP &UDP}

display_reachable() {
    DISPLAY=$1 timeout 5 xwininfo -root >/dev/null 2>&1
}

# A desktop's display; without xwininfo (make run installs it only where no display is)
# it is taken as it is.
if [ -n "${DISPLAY:-}" ] && { ! command -v xwininfo >/dev/null || display_reachable "$DISPLAY"; }; then
    exec "$binary" "$@"
fi

# Whether the user's runtime folder is theirs alone.
runtime_is_private() {
    local runtime=${XDG_RUNTIME_DIR:-}
    [ -n "$runtime" ] && [ -d "$runtime" ] && [ ! -L "$runtime" ] && [ -O "$runtime" ] &&
        [ "$(stat -c %a "$runtime")" = 700 ]
}

if runtime_is_private; then
    output=$(mktemp -d -p "$XDG_RUNTIME_DIR" zarvio-run.XXXXXX) || exit 1
else
    output=$(mktemp -d -t zarvio-run.XXXXXX) || exit 1
fi
screenshot=$output/screenshot.png
xvfb_log=$output/xvfb.log
xvfb_pid=
app_pid=

# Stops the program and the display; the folder stays only if it holds the screenshot.
stop_all() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -f "$xvfb_log"
    rmdir "$output" 2>/dev/null
}

on_signal() {
    trap - INT TERM
    echo
    echo "Stopping Zarvio."
    stop_all
    exit 0
}

# Starts Xvfb on the first free display from :99 up; sets display and xvfb_pid.
start_xvfb() {
    local n tries
    for n in $(seq 99 199); do
        if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
            continue
        fi
        Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$xvfb_log" 2>&1 &
        xvfb_pid=$!
        for tries in $(seq 50); do
            if ! kill -0 "$xvfb_pid" 2>/dev/null; then
                break  # display taken after all: try the next one
            fi
            if display_reachable ":$n"; then
                display=$n
                return 0
            fi
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    done
    echo "run.sh: could not start Xvfb; its last words:" >&2
    cat "$xvfb_log" >&2
    return 1
}

# Waits up to about 10 s for a viewable window with the program's caption.
# Returns 1 if the program ended meanwhile.
wait_for_window() {
    local tries id
    for tries in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || return 1
        id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$window_title\"" |
             awk '{print $1; exit}')
        if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then
            return 0
        fi
        sleep 0.1
    done
    echo "run.sh: no window \"$window_title\" after 10 s; taking the screenshot anyway." >&2
    return 0
}

trap on_signal INT TERM
start_xvfb || { stop_all; exit 1; }
export DISPLAY=":$display"

QT_QPA_PLATFORM=xcb "$binary" "$@" &
app_pid=$!

if wait_for_window; then
    sleep 0.5  # let it paint
    if import -window root "$screenshot"; then
        echo "Screenshot: $screenshot"
    else
        echo "run.sh: the screenshot failed" >&2
    fi
    echo "Zarvio is running on virtual display :$display — press Ctrl+C to stop."
fi

wait "$app_pid"
status=$?
app_pid=
trap - INT TERM
stop_all
exit "$status"
